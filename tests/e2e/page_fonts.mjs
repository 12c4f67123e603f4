// Folders of real font files for the page tests: Debian's fonts, copies of them and damaged files.
import { execFileSync } from "node:child_process";
import { copyFileSync, linkSync, lstatSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";

const DEBIAN_FONTS = "/usr/share/fonts/truetype";
export const SANS = `${DEBIAN_FONTS}/dejavu/DejaVuSans.ttf`;
export const SERIF = `${DEBIAN_FONTS}/dejavu/DejaVuSerif.ttf`;
export const MONO = `${DEBIAN_FONTS}/liberation2/LiberationMono-Regular.ttf`;
export const FREE_SERIF = `${DEBIAN_FONTS}/freefont/FreeSerifBold.ttf`;

/**
 * Every TrueType and OpenType file under /usr/share/fonts/truetype of the font packages that scripts/setup
 * installs (tests/support/fixture_font_packages.txt), in path order: never whatever else is installed.
 */
export function debianFonts() {
  const packages = readFileSync(new URL("../support/fixture_font_packages.txt", import.meta.url), "utf8")
    .split("\n")
    .filter(Boolean);
  const found = new Set();
  for (const name of packages) {
    let list = "";
    try {
      list = readFileSync(`/var/lib/dpkg/info/${name}.list`, "utf8");
    } catch {
      continue; // not installed
    }
    for (const file of list.split("\n"))
      if (file.startsWith(`${DEBIAN_FONTS}/`) && /\.(ttf|otf)$/i.test(file) && isPlainFile(file)) found.add(file);
  }
  return [...found].sort();
}

function isPlainFile(file) {
  try {
    return lstatSync(file).isFile();
  } catch {
    return false;
  }
}

/** A family name that is markup: shown as these characters, it must never become an element. */
export const HTML_FAMILY = `<img src=x onerror="document.title='pwned'">`;

/** Writes a copy of `source` whose naming table calls the family `family` (fontTools, Debian's python3). */
export function renamedFont(source, target, family) {
  const script = [
    "import sys",
    "from fontTools.ttLib import TTFont",
    "font = TTFont(sys.argv[1])",
    'name = font["name"]',
    "for rec in list(name.names):",
    "    if rec.nameID in (1, 4, 16): rec.string = sys.argv[3]",
    '    elif rec.nameID == 6: rec.string = "KernwellHtmlTest"',
    "font.save(sys.argv[2])",
  ].join("\n");
  execFileSync("/usr/bin/python3", ["-c", script, source, target, family]);
}

/**
 * One folder holding every kind the report knows: two healthy fonts, a content duplicate group whose
 * master and second member are protected by their Windows core names, a truncated font, a file that
 * is no font at all, a truncated font with a protected name, and a font whose family name is markup.
 */
export function mixedFontFolder(root) {
  const dir = join(root, "mixed");
  mkdirSync(dir, { recursive: true });
  copyFileSync(SERIF, join(dir, "DejaVuSerif.ttf"));
  copyFileSync(MONO, join(dir, "LiberationMono-Regular.ttf"));
  copyFileSync(SANS, join(dir, "DejaVuSans.ttf"));
  copyFileSync(SANS, join(dir, "DejaVuSans-copy.ttf"));
  copyFileSync(SANS, join(dir, "arial.ttf"));
  copyFileSync(SANS, join(dir, "tahoma.ttf"));
  writeFileSync(join(dir, "broken.ttf"), readFileSync(SERIF).subarray(0, 2000));
  writeFileSync(join(dir, "notes.otf"), "this file only pretends to be a font\n");
  writeFileSync(join(dir, "verdana.ttf"), readFileSync(MONO).subarray(0, 3000));
  renamedFont(FREE_SERIF, join(dir, "html-family.ttf"), HTML_FAMILY);
  return dir;
}

/** `count` font paths made of hard links to a few small Debian fonts (real files, little disk). */
export function manyFontsFolder(root, count) {
  const dir = join(root, "many");
  mkdirSync(dir, { recursive: true });
  const sources = debianFonts()
    .filter((path) => path.startsWith(`${DEBIAN_FONTS}/noto/`) && path.endsWith("-Regular.ttf"))
    .slice(0, 20);
  const originals = sources.map((source) => {
    const copy = join(dir, basename(source));
    copyFileSync(source, copy);
    return copy;
  });
  for (let i = originals.length; i < count; i++) {
    linkSync(originals[i % originals.length], join(dir, `font-${String(i).padStart(5, "0")}.ttf`));
  }
  return dir;
}

/**
 * A copy of `source` whose cmap table record is renamed: its naming table is read, so its names stay, and it
 * has no character map.
 */
export function withoutCharacterMap(source, target) {
  const bytes = Buffer.from(readFileSync(source));
  const tables = bytes.readUInt16BE(4);
  for (let k = 0; k < tables; k++) {
    const at = 12 + 16 * k;
    if (bytes.toString("latin1", at, at + 4) === "cmap") bytes.write("cmaX", at, "latin1");
  }
  writeFileSync(target, bytes);
}

// The corrupted review's grades and intact copies, and the duplicates review's names of one file, in the real
// window over fonts built from Debian's.
import assert from "node:assert/strict";
import { copyFileSync, linkSync, mkdirSync, mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, describe, test } from "node:test";
import { startKernwell } from "./lib/kernwell.mjs";
import { SANS, SERIF, withoutCharacterMap } from "./page_fonts.mjs";
import { clearOverlays, click, freedLabel, scanFolderByClick, text } from "./page_steps.mjs";

// Each row of the review list as the user reads it, from the page's own elements.
function reviewRows(app) {
  return app.run(`return Array.from(document.querySelectorAll('#rvList .review-item'), (row) => ({
    file: row.querySelector('.ri-title').textContent.split(' ')[0],
    pills: Array.from(row.querySelectorAll('.review-pill'), (p) => [p.textContent, p.classList.contains('pill-warn') ? 'warn' : 'err']),
    intact: row.querySelector('.ri-intact')?.textContent ?? null,
    title: row.querySelector('.ri-title').textContent,
    top: parseFloat(row.style.top),
  })).sort((a, b) => a.top - b.top);`);
}

// The font with one bit of the table's middle byte flipped, found through the font's own table directory.
function withFlippedBit(font, tag) {
  const tables = font.readUInt16BE(4);
  for (let i = 0; i < tables; ++i) {
    const record = 12 + 16 * i;
    if (font.toString("latin1", record, record + 4) !== tag) continue;
    const offset = font.readUInt32BE(record + 8);
    const length = font.readUInt32BE(record + 12);
    font[offset + Math.floor(length / 2)] ^= 0x10;
    return font;
  }
  throw new Error(`no ${tag} table`);
}

async function choose(app, id, value) {
  await app.run(
    `const s = document.getElementById(arguments[0]); s.value = arguments[1]; s.dispatchEvent(new Event('change'));`,
    id,
    value,
  );
}

describe("grades and names of one file", () => {
  let app;
  let root;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "kernwell-grades-"));
    app = await startKernwell();
  });

  afterEach(() => app && clearOverlays(app));

  after(async () => {
    await app?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  test("each corrupted row shows its grade and reason, names the intact copy, and sorts and filters by grade", async () => {
    const dir = join(root, "corrupted");
    mkdirSync(dir);
    const intact = join(dir, "DejaVuSerif.ttf");
    copyFileSync(SERIF, intact);
    // Read far enough for its names: DejaVu Serif Book, the intact copy's names.
    withoutCharacterMap(SERIF, join(dir, "no-cmap.ttf"));
    // Cut before its tables: only its stem is known, so nothing can stand in for it.
    writeFileSync(join(dir, "cut.ttf"), readFileSync(SERIF).subarray(0, 2000));
    // One bit flipped in the outlines: the font still opens, but no longer matches its own checksum.
    writeFileSync(join(dir, "bit-rot.ttf"), withFlippedBit(readFileSync(SERIF), "glyf"));
    await scanFolderByClick(app, dir);

    const reasons = await app.run(
      "return Object.fromEntries(state.report.corrupted_fonts.map((f) => [f.file_name, f.corruption_reason]))",
    );
    assert.equal(reasons["no-cmap.ttf"], "Missing character map (cmap) table");
    assert.equal(reasons["bit-rot.ttf"], "Damaged font data: the glyf table does not match its checksum");

    await click(app, "pillCorrupted");
    assert.equal(await text(app, "modalTitle"), "Corrupted Fonts (3)");
    const rows = await reviewRows(app);
    const byFile = Object.fromEntries(rows.map((r) => [r.file, r]));
    assert.deepEqual(byFile["no-cmap.ttf"].pills, [["Unusable", "err"], ["Missing character map (cmap) table", "err"]]);
    assert.equal(byFile["no-cmap.ttf"].intact, `✓ Intact copy: ${intact}`);
    assert.deepEqual(byFile["cut.ttf"].pills, [["Unusable", "err"], [reasons["cut.ttf"], "err"]]);
    assert.equal(byFile["cut.ttf"].intact, null, "a cut file carries no names to match");
    assert.deepEqual(byFile["bit-rot.ttf"].pills, [
      ["Damaged", "warn"],
      ["Damaged font data: the glyf table does not match its checksum", "err"],
    ]);
    assert.equal(byFile["bit-rot.ttf"].intact, `✓ Intact copy: ${intact}`);
    await app.screenshot("page-corrupted-grades");

    await choose(app, "rvSort", "grade");
    assert.deepEqual(
      (await reviewRows(app)).map((r) => r.pills[0][0]),
      ["Unusable", "Unusable", "Damaged"],
      "unusable fonts first",
    );
    await choose(app, "rvGrade", "damaged");
    assert.deepEqual((await reviewRows(app)).map((r) => r.file), ["bit-rot.ttf"]);
    await choose(app, "rvGrade", "unusable");
    assert.deepEqual((await reviewRows(app)).map((r) => r.file).sort(), ["cut.ttf", "no-cmap.ttf"]);
    assert.match(await text(app, "rvCountLbl"), /^3 selected • /, "rows the filter hides stay chosen");
    await choose(app, "rvGrade", "all");
    assert.equal((await reviewRows(app)).length, 3);

    // In another language the grades and the intact-copy line follow; the reasons stay as the back end words them.
    await app.run(`const s = document.getElementById('langSelect'); s.value = 'de'; s.dispatchEvent(new Event('change'));`);
    try {
      await clearOverlays(app);
      await click(app, "pillCorrupted");
      const german = Object.fromEntries((await reviewRows(app)).map((r) => [r.file, r]));
      assert.deepEqual(german["no-cmap.ttf"].pills[0], ["Unbrauchbar", "err"]);
      assert.deepEqual(german["bit-rot.ttf"].pills[0], ["Beschädigt", "warn"]);
      assert.equal(german["no-cmap.ttf"].pills[1][0], "Missing character map (cmap) table");
      assert.equal(german["no-cmap.ttf"].intact, `✓ Intakte Kopie: ${intact}`);
    } finally {
      await app.run(`const s = document.getElementById('langSelect'); s.value = 'en'; s.dispatchEvent(new Event('change'));`);
    }
  });

  test("names of one file say so, and the selected size counts only what archiving frees", async () => {
    const dir = join(root, "links");
    mkdirSync(join(dir, "sub"), { recursive: true });
    const first = join(dir, "DejaVuSans.ttf");
    const second = join(dir, "second-name.ttf");
    const copy = join(dir, "sub", "copy.ttf");
    const hidden = join(dir, ".hidden.ttf");
    copyFileSync(SANS, first);
    linkSync(first, second);
    copyFileSync(SANS, copy);
    copyFileSync(SANS, hidden);
    // The copy is the newest visible file: it is kept. The hidden one is newer still, but applications skip it.
    utimesSync(first, 1500000000, 1500000000);
    utimesSync(copy, 1600000000, 1600000000);
    utimesSync(hidden, 1700000000, 1700000000);
    await scanFolderByClick(app, dir);
    const group = await app.run("return state.report.duplicate_groups[0]");
    assert.equal(group.master_path, copy);

    await click(app, "pillDuplicates");
    const rows = Object.fromEntries((await reviewRows(app)).map((r) => [r.file, r]));
    assert.deepEqual(rows["copy.ttf"].pills.map((p) => p[0]), ["✓ KEEP MASTER"]);
    assert.deepEqual(rows[".hidden.ttf"].pills.map((p) => p[0]), ["🔒 OS Protected"]);
    assert.match(rows["DejaVuSans.ttf"].title, new RegExp(`Same file as ${second.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`));
    assert.match(rows["second-name.ttf"].title, new RegExp(`Same file as ${first.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`));
    const extras = group.items.filter((f) => f.path === first || f.path === second);
    assert.equal(await text(app, "rvCountLbl"), freedLabel(extras), "both names chosen: the file counts once");
    assert.match(await text(app, "rvCountLbl"), /^2 selected • 7\d\d\.\d KB$/);

    await app.run(`const box = Array.from(document.querySelectorAll('#rvList input.dup-chk')).find((b) => b.value === arguments[0]);
      box.click();`, second);
    assert.equal(await text(app, "rvCountLbl"), "1 selected • 0 B", "one name archived frees nothing");
    assert.equal(await text(app, "rvCountLbl"), freedLabel(extras.filter((f) => f.path === first)));
    await click(app, "rvNone");
    await click(app, "rvAll");
    assert.equal(await text(app, "rvCountLbl"), freedLabel(extras));
  });
});

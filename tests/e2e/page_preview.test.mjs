// Font previews in the review lists: a sample drawn in the row's own font, loaded for the rows in view only,
// a bounded number of live faces, nothing shown for a font that cannot be loaded, and all given back on close.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, linkSync, mkdirSync, mkdtempSync, readFileSync, rmSync, unlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { startKernwell } from "./lib/kernwell.mjs";
import { MONO, SANS } from "./page_fonts.mjs";
import { clearOverlays, click, inPage, scanFolderByClick, waitFor } from "./page_steps.mjs";

const ARABIC = "/usr/share/fonts/truetype/noto/NotoKufiArabic-Regular.ttf";
const COPIES = 150;

// Fonts that cover two scripts and no Latin letters, cut out of DejaVu Sans with fontTools' subsetter.
const MIXED = [
  // Arabic and Hebrew: two language candidates, so "Multi-Script"; the first script of the two is Arabic.
  { file: "c-mixed-arabic-hebrew.ttf", chars: "ابتثجحخدذرزسشصضطظعغفقكلمنهوي" + "אבגדהוזחטיכלמנסעפצקרשת",
    language: "Multi-Script", sample: "ابتثجحخ", dir: "rtl" },
  { file: "c-mixed-cyrillic-greek.ttf", chars: "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЭЮЯ" + "ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ",
    language: "European_Multi", sample: "АБВГДЕЖ", dir: "ltr" },
];

function subsetFont(source, target, chars) {
  const unicodes = Array.from(chars, (c) => c.codePointAt(0).toString(16)).join(",");
  execFileSync("/usr/bin/python3", ["-m", "fontTools.subset", source, `--unicodes=${unicodes}`, `--output-file=${target}`]);
}

function previewsInView(app, listId) {
  return app.run(
    `const list = document.getElementById(arguments[0]);
     const box = list.getBoundingClientRect();
     return Array.from(list.querySelectorAll('.review-item'))
       .filter((row) => { const r = row.getBoundingClientRect(); return r.bottom > box.top + 1 && r.top < box.bottom - 1; })
       .map((row) => { const p = row.querySelector('.font-preview');
         return { file: row.querySelector('.ri-path').textContent.split(' • ')[0].split('/').pop(),
                  sample: p.textContent, family: p.style.fontFamily, dir: p.getAttribute('dir') }; });`,
    listId,
  );
}

// Faces the page has added to document.fonts, with their load status.
function liveFaces(app) {
  return app.run("return Array.from(document.fonts, (f) => [f.family, f.status]);");
}

describe("font previews", () => {
  let app;
  let root;
  let folder;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "kernwell-preview-"));
    folder = join(root, "fonts");
    mkdirSync(folder);
    copyFileSync(ARABIC, join(folder, "a-arabic.ttf"));
    copyFileSync(SANS, join(folder, "b-sans.ttf"));
    copyFileSync(MONO, join(folder, "c-gone.ttf"));
    for (const font of MIXED) subsetFont(SANS, join(folder, font.file), font.chars);
    // Protected by its Windows core name: a row of the whitelist.
    copyFileSync(MONO, join(folder, "arial.ttf"));
    for (let i = 0; i < COPIES; i++) linkSync(join(folder, "b-sans.ttf"), join(folder, `d-${String(i).padStart(3, "0")}.ttf`));
    app = await startKernwell();
    await scanFolderByClick(app, folder);
  });

  afterEach(() => app && clearOverlays(app));

  after(async () => {
    await app?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  test("rows in view show their sample in their own font; a font that cannot be had shows nothing", async () => {
    // The file goes after the scan: the shell cannot serve it, so its face fails to load.
    unlinkSync(join(folder, "c-gone.ttf"));
    await click(app, "btnOpenExtract");
    // By folder, then file name: a-arabic, b-sans and c-gone come first.
    await app.driver.findElement(By.css('#exSort option[value="folder"]')).click();
    await waitFor(app, `return Array.from(document.querySelectorAll('#exList .font-preview')).filter((p) => p.textContent).length >= 2`);
    const shown = await previewsInView(app, "exList");
    const byFile = Object.fromEntries(shown.map((p) => [p.file, p]));
    assert.equal(byFile["a-arabic.ttf"].sample, "ابتثجحخ", "the Arabic sample for an Arabic font");
    assert.equal(byFile["a-arabic.ttf"].dir, "rtl");
    assert.equal(byFile["b-sans.ttf"].sample, "Aa Bb Cc 123");
    assert.notEqual(byFile["a-arabic.ttf"].family, byFile["b-sans.ttf"].family, "each font its own face");
    // The sample is drawn in a face that has loaded from the shell's preview address.
    const drawn = await app.run(`const p = Array.from(document.querySelectorAll('#exList .font-preview'))
        .find((el) => el.textContent === 'Aa Bb Cc 123');
      const family = p.style.fontFamily.replace(/"/g, '');
      return Array.from(document.fonts).some((f) => f.family.replace(/"/g, '') === family && f.status === 'loaded');`);
    assert.equal(drawn, true);

    await waitFor(app, `return Array.from(document.fonts).every((f) => f.status !== 'loading')`);
    const gone = (await previewsInView(app, "exList")).find((p) => p.file === "c-gone.ttf");
    assert.deepEqual([gone.sample, gone.family], ["", ""], "no sample for a font that failed");
    assert.equal(await app.run("return document.getElementById('toast').classList.contains('hidden')"), true, "and no error");

    // Only rows in view load: far fewer faces than the list has rows.
    const faces = await liveFaces(app);
    assert.ok(faces.length <= shown.length + 2, `${faces.length} faces for ${shown.length} rows in view`);
    await clearOverlays(app);
  });

  test("a font of two scripts without Latin letters shows the sample of its first script", async () => {
    await click(app, "btnOpenExtract");
    await app.run(`const f = document.getElementById('exSearch'); f.value = 'c-mixed-'; f.dispatchEvent(new Event('input'));`);
    await waitFor(app, `return Array.from(document.querySelectorAll('#exList .font-preview')).filter((p) => p.textContent).length === 2`);
    const shown = Object.fromEntries((await previewsInView(app, "exList")).map((p) => [p.file, p]));
    const languages = await app.run(`return Object.fromEntries(state.report.fonts.map((f) => [f.file_name, f.primary_language]))`);
    for (const font of MIXED) {
      assert.equal(languages[font.file], font.language, font.file);
      assert.deepEqual([shown[font.file].sample, shown[font.file].dir], [font.sample, font.dir], font.file);
    }
  });

  test("faces load from the app's own address only: a data address is refused by the page's policy, a file address too", async () => {
    const font = readFileSync(SANS).toString("base64");
    const outcome = await inPage(
      app,
      "./bridge.js",
      `const refused = [];
       const listen = (e) => refused.push([e.violatedDirective, e.blockedURI]);
       document.addEventListener('securitypolicyviolation', listen);
       const load = async (url) => {
         const face = new FontFace('kernwell-policy-test', 'url("' + url + '")');
         try { await face.load(); return face.status; } catch (e) { return 'refused'; }
       };
       const answers = [await load(m.previewUrl(0)), await load('data:font/ttf;base64,' + args[0]),
         await load('file://' + args[1])];
       await new Promise((r) => setTimeout(r, 100));
       document.removeEventListener('securitypolicyviolation', listen);
       return { answers, refused };`,
      font,
      SANS,
    );
    assert.deepEqual(outcome.answers, ["loaded", "refused", "refused"]);
    // The policy names the data address; a file address never gets as far, the app's scheme cannot reach files.
    assert.deepEqual(outcome.refused, [["font-src", "data"]]);
  });

  const dialogs = [
    ["whitelist", "btnViewWhitelist", "#wlList .review-item"],
    ["duplicates", "btnOpenDuplicates", "#rvList .review-item"],
    ["sort", "btnOpenSortFamily", "#sortPreviewChips .lang-chip"],
  ];
  for (const [name, opener, rows] of dialogs) {
    test(`${name} dialog: each row carries a preview, and those in view show their sample`, async () => {
      await click(app, opener);
      await waitFor(app, `return Array.from(document.querySelectorAll(arguments[0] + ' .font-preview')).some((p) => p.textContent)`, {
        args: [rows],
        what: `a sample in ${rows}`,
      });
      const counts = await app.run(`return Array.from(document.querySelectorAll(arguments[0]), (r) => r.querySelectorAll('.font-preview').length)`, rows);
      assert.ok(counts.length >= 1);
      assert.deepEqual(counts, counts.map(() => 1), "one preview per row");
    });
  }

  test("scrolling the whole list keeps the live faces bounded; closing gives them all back", async () => {
    await click(app, "btnOpenExtract");
    const rows = await app.run("return state.lists.exList.count");
    assert.ok(rows > 100);
    let most = 0;
    let samples = 0;
    for (let top = 0; ; top += 200) {
      const end = await app.run(
        `const list = document.getElementById('exList'); list.scrollTop = arguments[0];
         return list.scrollTop + list.clientHeight >= list.scrollHeight - 1;`,
        top,
      );
      await waitFor(app, `const list = document.getElementById('exList'); const box = list.getBoundingClientRect();
        return Array.from(list.querySelectorAll('.font-preview')).some((p) => {
          const r = p.getBoundingClientRect(); return r.bottom > box.top && r.top < box.bottom && p.textContent; });`);
      samples += (await previewsInView(app, "exList")).filter((p) => p.sample).length;
      most = Math.max(most, (await liveFaces(app)).length);
      if (end) break;
    }
    assert.ok(samples > 100, `samples seen while scrolling: ${samples}`);
    assert.ok(most <= 48, `at most 48 live faces, saw ${most}`);
    await click(app, "mCancel");
    assert.deepEqual(await liveFaces(app), [], "no face outlives its dialog");
  });
});

// Right-to-left pages in the real window: long paths, card previews and font samples keep their start in view
// (they are cut at their end), and the dialog texts kept in English keep their punctuation at their right end.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, describe, test } from "node:test";
import { startKernwell } from "./lib/kernwell.mjs";
import { SANS, SERIF } from "./page_fonts.mjs";
import { clearOverlays, click, scanFolderByClick, waitFor } from "./page_steps.mjs";

// For each element matched, whether the first character of its text lies inside the element's box.
const START_IN_VIEW = `
  const out = [];
  for (const el of document.querySelectorAll(arguments[0])) {
    const box = el.getBoundingClientRect();
    if (box.width < 1) continue;
    if (el.matches('input')) {
      out.push({ what: el.id, text: el.value.slice(0, 30), direction: getComputedStyle(el).direction, shown: el.scrollLeft === 0 });
      continue;
    }
    const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
    const node = walker.nextNode();
    if (!node || !node.textContent) continue;
    const range = document.createRange();
    range.setStart(node, 0);
    range.setEnd(node, 1);
    const first = range.getBoundingClientRect();
    const cut = el.scrollWidth > el.clientWidth;
    out.push({ what: el.className, text: el.textContent.slice(0, 30), cut,
      shown: first.left >= box.left - 1 && first.right <= box.right + 1 });
  }
  return out;`;

// Each visible English text in the dialog that ends in punctuation: is that mark right of its first letter?
const PUNCTUATION_AT_RIGHT = `
  const out = [];
  for (const el of document.querySelectorAll('#modalBody *, #modalFooter *')) {
    const own = Array.from(el.childNodes).filter((n) => n.nodeType === 3 && n.textContent.trim());
    if (own.length !== 1 || !el.getClientRects().length) continue;
    const node = own[0];
    const text = node.textContent;
    const trimmed = text.trimEnd();
    if (!/^[\\x20-\\x7e—•→]+$/.test(trimmed.trim()) || !/[A-Za-z]/.test(trimmed) || !/[:.)]$/.test(trimmed)) continue;
    const at = (i) => { const r = document.createRange(); r.setStart(node, i); r.setEnd(node, i + 1); return r.getBoundingClientRect(); };
    const start = text.length - text.trimStart().length;
    out.push({ text: trimmed.trim(), right: at(trimmed.length - 1).left > at(start).left });
  }
  return out;`;

describe("right-to-left pages", () => {
  let app;
  let root;
  let folder;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "kernwell-rtl-"));
    folder = join(root, "a-font-folder-whose-name-is-long-enough-to-be-cut-".repeat(3), "fonts");
    mkdirSync(folder, { recursive: true });
    copyFileSync(SANS, join(folder, "DejaVuSans.ttf"));
    copyFileSync(SANS, join(folder, "DejaVuSans copy.ttf"));
    copyFileSync(SERIF, join(folder, "DejaVuSerif.ttf"));
    // A HOME deep enough that the export folder the card previews is cut.
    const home = join(root, "a-home-folder-with-a-long-name-".repeat(5));
    mkdirSync(home, { recursive: true });
    app = await startKernwell({ home });
    await scanFolderByClick(app, folder);
    await app.run(`const s = document.getElementById('langSelect'); s.value = 'ar'; s.dispatchEvent(new Event('change'));`);
    assert.equal(await app.run("return document.documentElement.dir"), "rtl");
  });

  afterEach(() => app && clearOverlays(app));

  after(async () => {
    await app?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  test("the card preview of the export folder shows its start", async () => {
    const shown = await app.run(START_IN_VIEW, ".mini-preview");
    assert.ok(shown.length >= 4);
    assert.equal(shown.find((s) => s.text.startsWith(root)).cut, true, JSON.stringify(shown));
    for (const s of shown) assert.equal(s.shown, true, JSON.stringify(s));
  });

  const dialogs = [
    ["extract", "btnOpenExtract", "#exList .ri-path, #exList .font-preview, #exDest"],
    ["duplicates", "btnOpenDuplicates", "#rvList .ri-path, #rvList .font-preview, #rvArchiveDir"],
    ["sort", "btnOpenSortLang", "#sortDestDir, #sortPreviewChips .font-preview"],
  ];
  for (const [name, opener, selector] of dialogs) {
    test(`${name} dialog: paths, fields and font samples show their start; English texts end on the right`, async () => {
      await click(app, opener);
      await waitFor(
        app,
        `return Array.from(document.querySelectorAll('#modalBody .font-preview[data-font]')).some((p) => p.textContent)`,
        { what: "a font sample" },
      );
      const shown = await app.run(START_IN_VIEW, selector);
      assert.ok(shown.length >= 2, JSON.stringify(shown));
      if (name !== "sort") assert.ok(shown.some((s) => s.cut), `a path long enough to be cut: ${JSON.stringify(shown)}`);
      for (const s of shown) {
        assert.equal(s.shown, true, JSON.stringify(s));
        if ("direction" in s) assert.equal(s.direction, "ltr", s.what);
      }
      const marks = await app.run(PUNCTUATION_AT_RIGHT);
      // The duplicates dialog's labels and card texts are in the page's language: its font names stay English.
      assert.ok(marks.length >= (name === "duplicates" ? 1 : 2), JSON.stringify(marks));
      assert.deepEqual(marks.filter((m) => !m.right), []);
    });
  }

  test("the duplicates dialog's caption and pills are in the page's language", async () => {
    await click(app, "btnOpenDuplicates");
    const shown = await app.run(`return {
      caption: document.querySelector('#modalBody .list-toolbar > .btn-sub').textContent,
      pills: Array.from(document.querySelectorAll('#rvList .review-pill'), (p) => p.textContent).sort() };`);
    const ar = await app.run("return KERNWELL_I18N.ar");
    assert.equal(shown.caption, ar.reviewCaption);
    // DejaVuSans.ttf and its copy: the master and one duplicate.
    assert.deepEqual(shown.pills, [ar.pillKeepMaster, ar.pillDuplicate].sort());
    for (const english of ["Review every checked file before confirming:", "✓ KEEP MASTER", "DUPLICATE"]) {
      assert.ok(![shown.caption, ...shown.pills].includes(english), english);
    }
  });
});

// Hiding a writing system from applications by clicking in the real window, checked with fc-list.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { homeEnvironment, startKernwell } from "./lib/kernwell.mjs";
import { SANS, SERIF } from "./page_fonts.mjs";
import { click, inPage, scanFolderByClick, text, waitFor, waitForIdle, waitForToast } from "./page_steps.mjs";

const ARABIC = "/usr/share/fonts/truetype/kacst/KacstBook.ttf";

// What an application started now gets: fc-list as its own process, with the window's HOME and XDG folders.
function listedByFontconfig(home) {
  const out = execFileSync("fc-list", ["--format=%{file}\t"], { env: homeEnvironment(home), encoding: "utf8" });
  return new Set(out.split("\t").filter(Boolean));
}

describe("hiding fonts from applications", () => {
  let app;
  let folder;

  before(async () => {
    app = await startKernwell();
    await waitForIdle(app);
    folder = join(app.home, ".local/share/fonts/mine");
    mkdirSync(folder, { recursive: true });
    copyFileSync(SANS, join(folder, "DejaVuSans.ttf"));
    copyFileSync(SERIF, join(folder, "DejaVuSerif.ttf"));
    copyFileSync(ARABIC, join(folder, "Kacst Book's.ttf"));
    copyFileSync(join("/usr/share/fonts/truetype/kacst", "KacstArt.ttf"), join(folder, "KacstArt[1].ttf"));
  });

  after(async () => {
    await app?.stop();
  });

  test("a writing system of the language breakdown is hidden, counted on the hero card and shown again", async () => {
    await scanFolderByClick(app, folder);
    const arabic = [join(folder, "Kacst Book's.ttf"), join(folder, "KacstArt[1].ttf")];
    const before = statSync(arabic[0]);
    assert.ok(arabic.every((f) => listedByFontconfig(app.home).has(f)), "fontconfig reads the test HOME's fonts");
    assert.equal(await text(app, "cntHidden"), "0");

    await click(app, "pillHidden");
    await waitFor(app, "return document.getElementById('hdScript') !== null");
    const scripts = await app.run("return Array.from(document.getElementById('hdScript').options, (o) => o.value)");
    assert.ok(scripts.includes("Arabic"), scripts.join(", "));
    await app.run("document.getElementById('hdScript').value = 'Arabic'");
    await click(app, "hdHideScript");
    await waitFor(app, "return document.getElementById('modalTitle').textContent.endsWith(': Arabic (2)')");
    assert.equal(await text(app, "mConfirm"), "Hide from Apps (2)");
    await click(app, "mConfirm");
    const hid = await waitForToast(app, "✓ Hid 2 fonts");
    assert.match(hid.message, /fontconfig confirms: 2 hidden fonts are gone/);
    await waitFor(app, "return !state.scanning && document.getElementById('cntHidden').textContent === '2'");
    const listed = listedByFontconfig(app.home);
    assert.deepEqual(arabic.filter((f) => listed.has(f)), [], "fontconfig no longer offers the Arabic fonts");
    assert.ok(listed.has(join(folder, "DejaVuSans.ttf")), "the other fonts stay");

    // The review list marks what applications no longer get, and its filter finds it.
    await click(app, "btnOpenExtract");
    await waitFor(app, "return document.getElementById('exList') && document.querySelectorAll('#exList .review-item').length > 0");
    const marked = await app.run(`return Array.from(document.querySelectorAll('#exList .review-item'))
      .filter((row) => row.textContent.includes('Hidden from Apps')).length`);
    assert.equal(marked, 2);
    await inPage(app, "./modal.js", "m.closeModal();");

    await click(app, "pillHidden");
    await waitFor(app, "return document.getElementById('mConfirm') && document.getElementById('mConfirm').textContent === 'Show Again (2)'");
    await click(app, "mConfirm");
    await waitForToast(app, "✓ 2 fonts are shown to applications again");
    await waitFor(app, "return !state.scanning && document.getElementById('cntHidden').textContent === '0'");
    assert.ok(arabic.every((f) => listedByFontconfig(app.home).has(f)), "fontconfig offers them again");
    const now = statSync(arabic[0]);
    assert.equal(now.ino, before.ino);
    assert.equal(now.mtimeMs, before.mtimeMs);
  });

  test("the extra copies of a duplicate group, protected ones too, are hidden and the served copy stays", async () => {
    const dups = join(app.home, ".local/share/fonts/dups");
    mkdirSync(dups, { recursive: true });
    // Windows core names: the copies are protected, so they can never be archived, only hidden.
    for (const name of ["DejaVuSans.ttf", "arial.ttf", "tahoma.ttf"]) copyFileSync(SANS, join(dups, name));
    await scanFolderByClick(app, dups);
    const served = await app.run("return state.report.duplicate_groups[0].served_path");
    assert.ok(served && served.startsWith(dups), String(served));
    await click(app, "btnOpenDuplicates");
    await waitFor(app, "return document.getElementById('dupHide') !== null");
    await click(app, "dupHide");
    await waitFor(app, "return document.getElementById('modalTitle').textContent.endsWith('(2)')");
    await click(app, "mConfirm");
    await waitForToast(app, "✓ Hid 2 fonts");
    await waitFor(app, "return !state.scanning && document.getElementById('cntHidden').textContent === '2'");
    const listed = listedByFontconfig(app.home);
    const copies = ["DejaVuSans.ttf", "arial.ttf", "tahoma.ttf"].map((name) => join(dups, name));
    assert.deepEqual(copies.filter((f) => listed.has(f)), [served]);
  });
});

// Every operation done by clicking in the real window, then checked on disk.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { chooseFolder } from "./lib/folder_dialog.mjs";
import { startKernwell } from "./lib/kernwell.mjs";
import { mixedFontFolder } from "./page_fonts.mjs";
import {
  CHOOSER_TITLE,
  byId,
  clearOverlays,
  click,
  dismissToast,
  filesUnder,
  inPage,
  listChecks,
  modalShown,
  scanFolderByClick,
  selectedLabel,
  text,
  waitFor,
  waitForIdle,
  waitForToast,
} from "./page_steps.mjs";

async function typeInto(app, id, value) {
  const input = byId(app, id);
  await input.clear();
  await input.sendKeys(value);
}

function confirmState(app) {
  return app.run(`const b = document.getElementById('mConfirm');
    return { disabled: b.disabled, label: b.textContent, danger: b.classList.contains('danger-btn') };`);
}

// Every checkbox of the list, also those the filter or the window keeps out of the page.
async function boxes(app, listId, cls) {
  const onScreen = await app.run(
    `return Array.from(document.querySelectorAll('#' + arguments[0] + ' input[type=checkbox]'), (b) => b.classList.contains(arguments[1]));`,
    listId,
    cls,
  );
  assert.ok(onScreen.every(Boolean), `every checkbox in ${listId} has the class ${cls}`);
  return listChecks(app, listId);
}

function visibleRowCount(app, listId) {
  return app.run(
    `return Array.from(document.querySelectorAll('#' + arguments[0] + ' .review-item'))
    .filter((row) => row.style.display !== 'none').length;`,
    listId,
  );
}

describe("operations by clicking", () => {
  let app;
  let root;
  let defaults;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "kernwell-ops-"));
    app = await startKernwell();
    await waitForIdle(app);
    defaults = JSON.parse(app.cli("cmd_get_defaults").stdout);
  });

  // A failed step must not leave its dialog or toast over the next test's buttons.
  afterEach(() => app && clearOverlays(app));

  after(async () => {
    await app?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  test("an extraction by move of one filtered row, then its undo, changes exactly that file", async () => {
    const folder = mixedFontFolder(join(root, "extract"));
    const exportDir = join(root, "extract-out");
    await scanFolderByClick(app, folder);
    const report = await app.run("return state.report");
    const candidateFonts = report.fonts.filter((f) => !f.protected && !f.corrupted);
    const candidates = candidateFonts.length;
    const liberation = candidateFonts.filter((f) => f.file_name === "LiberationMono-Regular.ttf");

    await click(app, "pillExtractable");
    assert.equal(await text(app, "modalTitle"), `Extract Unused → Glyphdock (${candidates})`);
    assert.equal(await text(app, "exCountLbl"), selectedLabel(candidateFonts));
    assert.equal(await app.run("return document.getElementById('exDest').value"), defaults.export_for_glyphdock);

    await byId(app, "exSearch").sendKeys("LIBERATION");
    assert.equal(await visibleRowCount(app, "exList"), 1);
    await click(app, "exNone");
    assert.deepEqual(await boxes(app, "exList", "ex-chk"), Array(candidates).fill(false), "None clears hidden rows too");
    assert.equal(await text(app, "exCountLbl"), selectedLabel([]));
    assert.equal((await confirmState(app)).disabled, true);
    await click(app, "exAll");
    assert.deepEqual(await boxes(app, "exList", "ex-chk"), Array(candidates).fill(true), "All checks hidden rows too");
    await click(app, "exNone");
    await app.driver.findElement(By.css('#exList .review-item:not([style*="none"])')).click();
    assert.equal(await text(app, "exCountLbl"), selectedLabel(liberation));
    assert.equal((await confirmState(app)).disabled, false);

    // A folder that cannot be made: the toast shows the back end's own text and the dialog stays.
    const blocked = join(folder, "DejaVuSerif.ttf", "out");
    await typeInto(app, "exDest", blocked);
    await click(app, "mConfirm");
    const failure = await waitForToast(app, "Failed");
    const cli = app.cli("cmd_extract_unused", {
      paths: [join(folder, "LiberationMono-Regular.ttf")],
      destinationDir: blocked,
      mode: "copy",
      organizeBy: "language",
    });
    assert.equal(cli.status, 1);
    assert.deepEqual(failure, { message: cli.stderr.trim(), error: true, hasOpenFolder: false });
    assert.equal(await modalShown(app), true);
    assert.equal((await confirmState(app)).disabled, false);
    assert.equal(await text(app, "exCountLbl"), selectedLabel(liberation));
    await dismissToast(app);

    await typeInto(app, "exDest", exportDir);
    await click(app, "exCardMove");
    assert.equal(await app.run("return document.getElementById('exCardMove').classList.contains('selected')"), true);
    assert.equal(await app.run("return document.getElementById('exCardCopy').classList.contains('selected')"), false);
    await app.driver.findElement(By.css('#exOrgSelect option[value="family"]')).click();
    await app.screenshot("page-extract");
    await click(app, "mConfirm");

    const toast = await waitForToast(app, "✓ Extracted");
    assert.deepEqual(toast, {
      message: "✓ Extracted 1 fonts safely for Glyphdock!",
      error: false,
      hasOpenFolder: true,
    });
    assert.equal(await modalShown(app), false);
    assert.equal(existsSync(join(folder, "LiberationMono-Regular.ttf")), false, "moved out");
    const exported = filesUnder(exportDir);
    assert.equal(exported.length, 1);
    assert.match(exported[0], /^[^/]+\/LiberationMono-Regular\.ttf$/, "one family folder deep");

    await waitForIdle(app);
    const rescanned = await app.run("return state.report");
    assert.deepEqual([rescanned.scope, rescanned.scanned_dirs[0]], ["custom", folder], "the same scope again");
    assert.equal(rescanned.total_fonts, report.total_fonts - 1);
    assert.equal(await text(app, "previewExtractPath"), defaults.export_for_glyphdock);
    const undo = await app.run("const b = document.getElementById('btnUndoLast'); return [b.disabled, b.title];");
    assert.equal(undo[0], false);
    assert.match(undo[1], /^Undo: ./);

    await dismissToast(app);
    await click(app, "btnOpenExtract");
    assert.equal(await app.run("return document.getElementById('exDest').value"), exportDir, "the last export folder");
    await click(app, "mCancel");

    await click(app, "btnUndoLast");
    const undone = await waitForToast(app, "✓ Undo complete");
    assert.deepEqual(undone, {
      message: "✓ Undo complete — restored 1 files cleanly!",
      error: false,
      hasOpenFolder: false,
    });
    assert.equal(existsSync(join(folder, "LiberationMono-Regular.ttf")), true, "back in place");
    assert.deepEqual(filesUnder(exportDir), []);
    await waitForIdle(app);
    assert.equal((await app.run("return state.report")).total_fonts, report.total_fonts);
  });

  test("duplicates: masters and protected rows are never selectable; an approved then withdrawn removal archives", async () => {
    const folder = mixedFontFolder(join(root, "dups"));
    const archiveDir = join(root, "dups-archive");
    await scanFolderByClick(app, folder);
    await click(app, "pillDuplicates");

    const rows = await app.run(`return Array.from(document.querySelectorAll('#rvList .review-item'), (row) => ({
      box: !!row.querySelector('input'), pill: row.querySelector('.review-pill').textContent }));`);
    assert.deepEqual(
      rows.map((r) => r.pill).sort(),
      ["DUPLICATE", "DUPLICATE", "✓ KEEP MASTER", "🔒 OS Protected"].sort(),
    );
    for (const row of rows) assert.equal(row.box, row.pill === "DUPLICATE", `${row.pill} row checkbox`);
    assert.deepEqual(await confirmState(app), { disabled: false, label: "Confirm Safe Archive (2)", danger: false });
    const extras = (await app.run("return state.report.duplicate_groups"))
      .flatMap((g) => g.items.filter((item) => item.path !== g.master_path && !item.protected));
    assert.equal(await text(app, "rvCountLbl"), selectedLabel(extras));
    await click(app, "rvNone");
    assert.equal(await text(app, "rvCountLbl"), selectedLabel([]));
    assert.equal((await confirmState(app)).disabled, true);
    await click(app, "rvAll");
    assert.equal(await text(app, "rvCountLbl"), selectedLabel(extras));
    assert.equal(await app.run("return document.querySelectorAll('#rvList input').length"), 2, "All adds no boxes");

    await typeInto(app, "rvArchiveDir", archiveDir);
    await click(app, "rvCardRemove");
    await click(app, "rvConfirmPerm");
    await click(app, "rvCardArchive");
    assert.deepEqual(await confirmState(app), { disabled: false, label: "Confirm Safe Archive (2)", danger: false });
    await app.screenshot("page-duplicates");
    // Closing the modal right after confirming must not lose the answer.
    await app.run(`document.getElementById('mConfirm').click();
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));`);
    assert.equal(await modalShown(app), false);

    const toast = await waitForToast(app, "✓ Archived");
    assert.deepEqual(toast, {
      message: "✓ Archived 2 files safely (Undo available).",
      error: false,
      hasOpenFolder: true,
    });
    const archived = filesUnder(archiveDir);
    assert.equal(archived.length, 2);
    for (const name of ["arial.ttf", "tahoma.ttf"]) assert.ok(existsSync(join(folder, name)), `${name} stays`);
    const left = ["DejaVuSans.ttf", "DejaVuSans-copy.ttf"].filter((name) => existsSync(join(folder, name)));
    assert.deepEqual(left, [], "both extras archived, none removed");
    await waitForIdle(app);
    assert.equal(await text(app, "cntDuplicates"), "0");
  });

  test("an archive in which every file failed shows an error, keeps the dialog and its choices, offers no folder and no undo", async () => {
    const folder = mixedFontFolder(join(root, "blocked"));
    // A file where a folder of the archive path should be: creating it fails with "Not a directory", also as root.
    const blocker = join(root, "blocked-archive");
    writeFileSync(blocker, "not a folder\n");
    const archiveDir = join(blocker, "inside");
    await scanFolderByClick(app, folder);
    const undoBefore = await app.run("return document.getElementById('btnUndoLast').disabled");
    const snapshotBefore = JSON.parse(app.cli("cmd_get_defaults").stdout).latest_snapshot;
    await click(app, "pillDuplicates");
    await typeInto(app, "rvArchiveDir", archiveDir);
    await click(app, "mConfirm");

    const toast = await waitForToast(app, "✗ Archived");
    assert.equal(toast.error, true);
    assert.equal(toast.hasOpenFolder, false, "no folder to open");
    assert.match(toast.message, /^✗ Archived 0 files: 2 failed — Cannot create destination directory .*: Not a directory \(os error 20\)$/);
    assert.equal(await modalShown(app), true, "the dialog stays");
    assert.equal(await byId(app, "rvArchiveDir").getAttribute("value"), archiveDir);
    assert.equal(await app.run("return document.querySelector('input[name=rvAction]:checked').value"), "archive");
    assert.deepEqual(await confirmState(app), { disabled: false, label: "Confirm Safe Archive (2)", danger: false });
    assert.deepEqual(await listChecks(app, "rvList"), [true, true]);
    assert.equal(await app.run("return document.getElementById('btnUndoLast').disabled"), undoBefore, "no undo offered");
    assert.deepEqual(JSON.parse(app.cli("cmd_get_defaults").stdout).latest_snapshot, snapshotBefore, "no snapshot written");
    for (const name of ["DejaVuSans.ttf", "DejaVuSans-copy.ttf"]) assert.ok(existsSync(join(folder, name)), `${name} stays`);
  });

  test("the toast never lies over an open dialog's footer", async () => {
    const folder = mixedFontFolder(join(root, "toast"));
    await scanFolderByClick(app, folder);
    const overlap = () =>
      app.run(`const a = document.getElementById('toast').getBoundingClientRect();
        const b = document.getElementById('modalFooter').getBoundingClientRect();
        return { overlap: a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom,
                 toast: a.height > 0 };`);
    for (const [lang, opener] of [["en", "pillDuplicates"], ["ar", "btnOpenExtract"], ["en", "btnOpenSortLang"]]) {
      await app.run(`const s = document.getElementById('langSelect'); s.value = arguments[0];
        s.dispatchEvent(new Event('change'));`, lang);
      for (const size of [{ width: 1220, height: 780 }, { width: 960, height: 640 }]) {
        await app.driver.manage().window().setRect(size);
        await click(app, opener);
        // A long message, as an error text from the back end can be, wraps onto several lines.
        await inPage(app, "./toast.js", "m.showToast('Could not archive: ' + 'a long reason '.repeat(20), true, '/tmp');");
        assert.deepEqual(await overlap(), { overlap: false, toast: true }, `${opener} in ${lang} at ${size.width}×${size.height}`);
        await clearOverlays(app);
      }
    }
    await app.run(`const s = document.getElementById('langSelect'); s.value = 'en'; s.dispatchEvent(new Event('change'));`);
    await app.driver.manage().window().setRect({ width: 1220, height: 780 });
  });

  test("corrupted: removal needs the approval box, which keeps its state while hidden; confirmed removal deletes", async () => {
    const folder = mixedFontFolder(join(root, "broken"));
    await scanFolderByClick(app, folder);
    await click(app, "pillCorrupted");
    assert.equal(await text(app, "modalTitle"), "Corrupted Fonts (3)");
    const rows = await app.run(`return Array.from(document.querySelectorAll('#rvList .review-item'), (row) =>
      [row.querySelector('.ri-title').textContent.split(' ')[0], !!row.querySelector('input.cor-chk')]);`);
    assert.deepEqual(
      rows.sort(),
      [
        ["broken.ttf", true],
        ["notes.otf", true],
        ["verdana.ttf", false],
      ],
      "a protected corrupted font offers no checkbox",
    );
    const shown = () =>
      app.run(`const visible = (id) => { const el = document.getElementById(id);
          return !el.classList.contains('hidden') && el.style.display !== 'none'; };
        return { archiveField: visible('rvArchiveDirWrap'), dangerBox: visible('rvDangerBox'),
          removeSelected: document.getElementById('rvCardRemove').classList.contains('selected') };`);
    assert.deepEqual(await shown(), { archiveField: true, dangerBox: false, removeSelected: false });

    await click(app, "rvCardRemove");
    assert.deepEqual(await shown(), { archiveField: false, dangerBox: true, removeSelected: true });
    assert.deepEqual(await confirmState(app), { disabled: true, label: "Confirm Permanent Removal (2)", danger: true });
    await click(app, "rvConfirmPerm");
    assert.equal((await confirmState(app)).disabled, false);
    await click(app, "rvNone");
    assert.deepEqual(await confirmState(app), { disabled: true, label: "Confirm Permanent Removal (0)", danger: true });
    await click(app, "rvAll");
    await click(app, "rvCardArchive");
    assert.deepEqual(await shown(), { archiveField: true, dangerBox: false, removeSelected: false });
    await click(app, "rvCardRemove");
    assert.equal(await app.run("return document.getElementById('rvConfirmPerm').checked"), true, "still approved");
    assert.deepEqual(await confirmState(app), {
      disabled: false,
      label: "Confirm Permanent Removal (2)",
      danger: true,
    });
    await app.screenshot("page-corrupted-remove");
    await click(app, "mConfirm");

    const toast = await waitForToast(app, "✓ Removed");
    assert.equal(toast.message, "✓ Removed 2 reviewed files.");
    for (const name of ["broken.ttf", "notes.otf"])
      assert.equal(existsSync(join(folder, name)), false, `${name} removed`);
    for (const name of ["DejaVuSerif.ttf", "DejaVuSans.ttf", "arial.ttf", "verdana.ttf"])
      assert.ok(existsSync(join(folder, name)), `${name} stays`);
    await waitForIdle(app);
    assert.equal(await text(app, "cntCorrupted"), "1");
  });

  test("a sort from a picked folder copies into family folders and leaves the sources in place", async () => {
    const folder = mixedFontFolder(join(root, "sort-src"));
    const sortedDir = join(root, "sorted");
    await waitForIdle(app);
    const reportBefore = await app.run("state.report.__seen = true; return state.report.scanned_dirs");
    await click(app, "btnOpenSortFamily");
    assert.equal(await text(app, "modalTitle"), "Organize Fonts by Language or Font Family");
    const value = (id) => app.run("return document.getElementById(arguments[0]).value", id);
    assert.equal(await value("sortDestDir"), defaults.sorted_by_family);
    assert.equal(await text(app, "previewChipsLabel"), "Top Detected Font Families Preview:");

    const orgCases = [
      ["orgLangCard", defaults.sorted_by_language, "Detected Language Folders Preview:"],
      ["orgBothCard", defaults.sorted_by_language, "Language → Family Folders Preview:"],
      ["orgFamCard", defaults.sorted_by_family, "Top Detected Font Families Preview:"],
    ];
    for (const [card, dest, label] of orgCases) {
      await typeInto(app, "sortDestDir", "/somewhere/typed");
      await click(app, card);
      assert.equal(await value("sortDestDir"), dest, `${card} resets the output folder`);
      assert.equal(await text(app, "previewChipsLabel"), label);
    }

    await click(app, "srcFolderCard");
    assert.equal(await app.run("return document.getElementById('customSrcRow').style.display"), "");
    await click(app, "mConfirm");
    const refused = await waitForToast(app, "Please select");
    assert.deepEqual(refused, { message: "Please select a source folder first.", error: true, hasOpenFolder: false });
    assert.equal(await modalShown(app), true);
    assert.equal(existsSync(sortedDir), false);
    await dismissToast(app);

    await click(app, "btnPickSortSrc");
    await chooseFolder(CHOOSER_TITLE, folder);
    await waitFor(app, "return document.getElementById('sortSourceFolder').value === arguments[0]", { args: [folder] });
    await typeInto(app, "sortDestDir", sortedDir);
    await app.screenshot("page-sort");
    await click(app, "mConfirm");

    const toast = await waitForToast(app, "✓ Organized");
    assert.match(toast.message, /^✓ Organized [1-9]\d* fonts cleanly \(family\)!$/);
    assert.equal(toast.hasOpenFolder, true);
    const sorted = filesUnder(sortedDir);
    assert.ok(sorted.length > 0);
    for (const file of sorted) assert.match(file, /^[^/]+\/[^/]+$/, "one family folder deep");
    assert.equal(filesUnder(folder).length, 10, "a copy leaves every source");
    assert.equal(await app.run("return state.report.__seen === true"), true, "no rescan after a sort");
    assert.deepEqual(await app.run("return state.report.scanned_dirs"), reportBefore);
  });
});

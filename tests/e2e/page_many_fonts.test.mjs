// A report of 10,000 fonts: the view shows it whole, and the dialogs' windowed lists keep only the rows near
// the view in the page while their checked state, filter and sort live in the page's state.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, unlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { startKernwell } from "./lib/kernwell.mjs";
import { manyFontsFolder } from "./page_fonts.mjs";
import {
  byId,
  clearOverlays,
  click,
  inPage,
  listChecks,
  scanFolderByClick,
  freedLabel,
  selectedLabel,
  text,
  waitFor,
  waitForIdle,
} from "./page_steps.mjs";

const COUNT = 10000;
// Far below one element per row: the whole list would put about 90,000 elements in the page.
const MAX_LIST_ELEMENTS = 5000;

function rowsOnScreen(app, listId) {
  return app.run(
    `const list = document.getElementById(arguments[0]);
     const box = list.getBoundingClientRect();
     return Array.from(list.querySelectorAll('.review-item'))
       .filter((row) => { const r = row.getBoundingClientRect(); return r.bottom > box.top && r.top < box.bottom; })
       .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
       .map((row) => ({ path: row.querySelector('.ri-path').textContent,
                        checked: row.querySelector('input') ? row.querySelector('input').checked : null }));`,
    listId,
  );
}

function elementsIn(app, listId) {
  return app.run("return document.getElementById(arguments[0]).querySelectorAll('*').length", listId);
}

async function scrollListTo(app, listId, where) {
  await app.run(
    `const list = document.getElementById(arguments[0]);
     list.scrollTop = arguments[1] === 'end' ? list.scrollHeight : 0;`,
    listId,
    where,
  );
  // Rows follow the scroll event, which the engine sends with the next frame.
  await app.driver.executeAsyncScript("requestAnimationFrame(() => requestAnimationFrame(arguments[0]));");
}

describe("a report of 10,000 fonts", () => {
  let app;
  let root;
  let folder;
  let cli;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "kernwell-many-"));
    folder = manyFontsFolder(root, COUNT);
    // Three of the copies cut short: corrupted files whose names the main view previews.
    for (const name of ["font-09997.ttf", "font-09998.ttf", "font-09999.ttf"]) {
      const file = join(folder, name);
      const head = readFileSync(file).subarray(0, 2000);
      unlinkSync(file);
      writeFileSync(file, head);
    }
    app = await startKernwell();
    cli = JSON.parse(app.cli("cmd_scan_fonts", { customDir: folder }).stdout);
  });

  after(async () => {
    await app?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  // First, while the start-up report is the last one: the figures come from the new report's summary.
  test("shows the figures before the fonts arrive; the first review asked for meanwhile opens once they are in", async () => {
    await waitForIdle(app);
    const seen = await inPage(
      app,
      "./scan.js",
      `const [folder, count] = args;
       const { state } = await import("./state.js");
       const before = state.report;
       const total = document.getElementById("statTotal");
       let seen = null;
       const observer = new MutationObserver(() => {
         if (seen || total.textContent !== String(count)) return;
         seen = {
           lastReportStillOld: state.report === before,
           fontsSoFar: state.shownReport.fonts.length,
           corruptedPreview: document.getElementById("previewCorrupted").textContent,
         };
         document.getElementById("btnOpenExtract").click();
         // A second review asked for meanwhile opens nothing: the first one wins.
         document.getElementById("btnOpenDuplicates").click();
         seen.openAtOnce = !document.getElementById("modalBackdrop").classList.contains("hidden");
       });
       observer.observe(total, { childList: true, characterData: true, subtree: true });
       await m.runScan(folder);
       observer.disconnect();
       const backdrop = document.getElementById("modalBackdrop");
       for (let i = 0; i < 200 && backdrop.classList.contains("hidden"); i++) await new Promise((r) => setTimeout(r, 25));
       return { ...seen, title: document.getElementById("modalTitle").textContent, fonts: state.report.fonts.length };`,
      folder,
      COUNT,
    );
    const candidates = cli.fonts.filter((f) => !f.protected && !f.corrupted);
    await clearOverlays(app);
    assert.ok(cli.corrupted_count > 0, "the folder holds corrupted files");
    assert.deepEqual(seen, {
      lastReportStillOld: true,
      fontsSoFar: 0,
      corruptedPreview: "…",
      openAtOnce: false,
      title: `Extract Unused → Glyphdock (${candidates.length})`,
      fonts: COUNT,
    });
  });

  test("the view shows the whole report", async () => {
    await scanFolderByClick(app, folder);
    assert.equal(cli.total_fonts, COUNT);
    assert.equal(await text(app, "statTotal"), String(COUNT));
    assert.equal(await text(app, "cntExtractable"), String(cli.extractable_count));
    assert.equal(await text(app, "cntDuplicates"), String(cli.duplicate_extra_count));
    const broken = cli.corrupted_fonts.slice(0, 3).map((f) => f.file_name);
    assert.equal(await text(app, "previewCorrupted"), broken.join(", "));
  });

  test("extract list: checked state survives scrolling, filtering and sorting", async () => {
    const candidates = cli.fonts.filter((f) => !f.protected && !f.corrupted);
    const byPath = new Map(candidates.map((f) => [f.path, f]));
    const pathLine = (f) => `${f.path} • ${f.size_bytes < 1048576 ? `${(f.size_bytes / 1024).toFixed(1)} KB` : `${(f.size_bytes / 1048576).toFixed(2)} MB`}`;
    await click(app, "btnOpenExtract");
    assert.equal(await text(app, "modalTitle"), `Extract Unused → Glyphdock (${candidates.length})`);
    assert.equal(await text(app, "exCountLbl"), selectedLabel(candidates));
    assert.ok((await elementsIn(app, "exList")) <= MAX_LIST_ELEMENTS, "only the rows near the view");
    const first = await rowsOnScreen(app, "exList");
    assert.ok(first.length > 0);
    assert.deepEqual(first.map((r) => r.path), candidates.slice(0, first.length).map(pathLine), "report order");
    assert.ok(first.every((r) => r.checked === true));

    // Uncheck the second row by clicking it, scroll to the end and back: it stays unchecked.
    const rows = await app.driver.findElements(By.css("#exList .review-item"));
    const second = candidates[1];
    const secondRow = await app.driver.findElement(By.css(`#exList .review-item[data-i="1"]`));
    await secondRow.click();
    assert.ok(rows.length < candidates.length);
    assert.equal(await text(app, "exCountLbl"), selectedLabel(candidates.filter((f) => f !== second)));
    await scrollListTo(app, "exList", "end");
    const last = await rowsOnScreen(app, "exList");
    assert.equal(last[last.length - 1].path, pathLine(candidates[candidates.length - 1]), "the last row shows at the end");
    assert.equal(await app.run("return document.querySelector('#exList .review-item[data-i=\"0\"]')"), null);
    assert.ok((await elementsIn(app, "exList")) <= MAX_LIST_ELEMENTS);
    await scrollListTo(app, "exList", "top");
    assert.deepEqual((await rowsOnScreen(app, "exList")).slice(0, 2).map((r) => r.checked), [true, false]);

    // Filter down to one row, uncheck it, clear the filter: both unchecked entries are remembered.
    const lastFont = candidates[candidates.length - 1];
    await byId(app, "exSearch").sendKeys(lastFont.file_name.toUpperCase());
    await waitFor(app, "return document.querySelectorAll('#exList .review-item').length === 1");
    await app.driver.findElement(By.css("#exList .review-item")).click();
    const unchecked = new Set([second.path, lastFont.path]);
    const expectedLabel = selectedLabel(candidates.filter((f) => !unchecked.has(f.path)));
    assert.equal(await text(app, "exCountLbl"), expectedLabel);
    await byId(app, "exSearch").clear();
    await app.run("document.getElementById('exSearch').dispatchEvent(new Event('input'))");
    const checks = await listChecks(app, "exList");
    assert.deepEqual(
      checks.map((on, i) => (on ? null : candidates[i].path)).filter(Boolean),
      [second.path, lastFont.path],
    );

    // Sorting reorders the rows and keeps every choice.
    const sortBy = async (value) => {
      await app.driver.findElement(By.css(`#exSort option[value="${value}"]`)).click();
      return rowsOnScreen(app, "exList");
    };
    const bySize = await sortBy("size");
    const sizes = bySize.map((r) => byPath.get(r.path.split(" • ")[0]).size_bytes);
    const largest = Math.max(...candidates.map((f) => f.size_bytes));
    assert.equal(sizes[0], largest, "largest first");
    for (let i = 1; i < sizes.length; i++) assert.ok(sizes[i - 1] >= sizes[i], "sizes never grow down the list");
    const byName = await sortBy("name");
    const names = byName.map((r) => byPath.get(r.path.split(" • ")[0]).family_name.toLowerCase());
    const smallest = candidates.map((f) => f.family_name.toLowerCase()).sort()[0];
    assert.equal(names[0], smallest);
    for (let i = 1; i < names.length; i++) assert.ok(names[i - 1] <= names[i], "names in order");
    const byFolder = await sortBy("folder");
    const files = byFolder.map((r) => byPath.get(r.path.split(" • ")[0]).file_name.toLowerCase());
    assert.equal(files[0], candidates.map((f) => f.file_name.toLowerCase()).sort()[0], "one folder: by file name");
    assert.equal(await text(app, "exCountLbl"), expectedLabel, "sorting keeps the choices");
    for (const row of await rowsOnScreen(app, "exList")) {
      assert.equal(row.checked, !unchecked.has(row.path.split(" • ")[0]), row.path);
    }
    await app.screenshot("page-many-extract");

    await click(app, "mCancel");
    assert.deepEqual(
      await app.run("return [Object.keys(state.lists).length, document.getElementById('modalBody').children.length]"),
      [0, 0],
      "closing the dialog lets go of its list",
    );
  });

  test("after scrolling down and back up the rows stand in list order, and Tab goes to the row below", async () => {
    await click(app, "btnOpenExtract");
    const rowsInPage = () =>
      app.run(`return Array.from(document.querySelectorAll('#exList .review-item'), (r) => Number(r.dataset.i))`);
    for (const top of [3000, 2900, 2700, 3100, 2000, 1900]) {
      await app.run("document.getElementById('exList').scrollTop = arguments[0]", top);
      await app.driver.executeAsyncScript("requestAnimationFrame(() => requestAnimationFrame(arguments[0]));");
      const order = await rowsInPage();
      assert.deepEqual(order, [...order].sort((a, b) => a - b), `rows after scrolling to ${top}`);
    }
    await scrollListTo(app, "exList", "top");
    await app.run("document.querySelector('#exList input[data-i=\"2\"]').focus()");
    await app.driver.actions().sendKeys(Key.TAB).perform();
    assert.equal(await app.run("return document.activeElement.dataset.i"), "3");
    // Scrolled far away, the focused row keeps the focus, and Space still toggles it.
    await scrollListTo(app, "exList", "end");
    assert.equal(await app.run("return document.activeElement.dataset.i"), "3");
    await app.driver.actions().sendKeys(Key.SPACE).perform();
    assert.equal(await app.run("return state.lists.exList.isChecked(3)"), false);
    await click(app, "mCancel");
  });

  test("duplicates list: every group and row is reachable, few are in the page", async () => {
    const groups = cli.duplicate_groups;
    const entries = groups.reduce((sum, g) => sum + 1 + g.items.length, 0);
    const extras = groups.flatMap((g) => g.items.filter((item) => item.path !== g.master_path && !item.protected));
    await click(app, "btnOpenDuplicates");
    assert.equal(await app.run("return state.lists.rvList.count"), entries);
    assert.equal(await text(app, "rvCountLbl"), freedLabel(extras));
    assert.ok((await elementsIn(app, "rvList")) <= MAX_LIST_ELEMENTS);
    const heads = await app.run("return Array.from(document.querySelectorAll('#rvList .dup-group-head span:first-child'), (s) => s.textContent)");
    assert.equal(heads[0], groups[0].display_name);
    await scrollListTo(app, "rvList", "end");
    const lastGroup = groups[groups.length - 1];
    const end = await rowsOnScreen(app, "rvList");
    assert.equal(end[end.length - 1].path, lastGroup.items[lastGroup.items.length - 1].path);
    await click(app, "rvNone");
    assert.equal(await text(app, "rvCountLbl"), selectedLabel([]));
    assert.ok((await rowsOnScreen(app, "rvList")).every((r) => r.checked !== true));
    await click(app, "mCancel");
  });
});

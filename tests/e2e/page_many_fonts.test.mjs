// A report of thousands of fonts: the view, the extract dialog and its filter stay whole and usable.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { startKernwell } from "./lib/kernwell.mjs";
import { manyFontsFolder } from "./page_fonts.mjs";
import { byId, click, scanFolderByClick, text, waitFor } from "./page_steps.mjs";

const COUNT = 5000;

describe("a report of 5,000 fonts", () => {
  let app;
  let root;
  let folder;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "kernwell-many-"));
    folder = manyFontsFolder(root, COUNT);
    app = await startKernwell();
  });

  after(async () => {
    await app?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  test("renders, and its extract dialog opens with every row and filters them", async (t) => {
    await scanFolderByClick(app, folder);
    const cli = JSON.parse(app.cli("cmd_scan_fonts", { customDir: folder }).stdout);
    assert.equal(cli.total_fonts, COUNT);
    assert.equal(await text(app, "statTotal"), String(COUNT));
    assert.equal(await text(app, "cntExtractable"), String(cli.extractable_count));
    assert.equal(await text(app, "cntDuplicates"), String(cli.duplicate_extra_count));

    // Wall time from the click to a laid-out dialog, as the user waits for it; printed, not asserted.
    let started = Date.now();
    await click(app, "btnOpenExtract");
    await waitFor(
      app,
      "return document.querySelectorAll('#exList .review-item').length > 0 && document.body.offsetHeight > 0",
    );
    const openMs = Date.now() - started;
    assert.equal(
      await app.run("return document.querySelectorAll('#exList input.ex-chk:checked').length"),
      cli.extractable_count,
    );
    assert.equal(await text(app, "exCountLbl"), `${cli.extractable_count} selected`);
    const lastRowShownAfterScroll = await app.run(`const list = document.getElementById('exList');
      list.scrollTop = list.scrollHeight;
      list.dispatchEvent(new Event('scroll'));
      const rows = list.querySelectorAll('.review-item');
      return rows[rows.length - 1].style.display !== 'none' && rows[0].style.display === 'none';`);
    assert.equal(lastRowShownAfterScroll, true, "scrolling to the end shows the last rows");

    const visible = () =>
      app.run(
        "return Array.from(document.querySelectorAll('#exList .review-item')).filter((r) => r.style.display !== 'none').length",
      );
    started = Date.now();
    await byId(app, "exSearch").sendKeys("font-04999");
    await waitFor(app, "return document.getElementById('exSearch').value === 'font-04999'");
    await waitFor(app, "return document.querySelectorAll('#exList .review-item:not([style*=\"none\"])').length === 1");
    const filterMs = Date.now() - started;
    assert.equal(await visible(), 1);
    await click(app, "exNone");
    assert.equal(await text(app, "exCountLbl"), "0 selected");
    await click(app, "exAll");
    assert.equal(await text(app, "exCountLbl"), `${cli.extractable_count} selected`);
    await app.screenshot("page-many-extract");
    await click(app, "mCancel");

    started = Date.now();
    await click(app, "btnOpenDuplicates");
    await waitFor(app, "return document.querySelectorAll('#rvList .review-item').length > 0");
    const duplicatesMs = Date.now() - started;
    assert.equal(await app.run("return document.querySelectorAll('#rvList .review-item').length"), COUNT);
    await click(app, "mCancel");
    t.diagnostic(`extract dialog open ${openMs} ms, filter ${filterMs} ms, duplicates dialog ${duplicatesMs} ms`);
  });
});

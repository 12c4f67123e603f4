// Keyboard and screen readers: an open dialog takes the focus, keeps Tab inside, makes the page behind inert,
// and gives the focus back to the control that opened it.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { startKernwell } from "./lib/kernwell.mjs";
import { sleep } from "./lib/processes.mjs";
import { mixedFontFolder } from "./page_fonts.mjs";
import { clearOverlays, click, modalShown, scanFolderByClick, waitForIdle } from "./page_steps.mjs";

function focusInfo(app) {
  return app.run(`const el = document.activeElement;
    return { id: el.id, tag: el.tagName, inDialog: document.getElementById('modalBackdrop').contains(el),
             inToast: document.getElementById('toast').contains(el),
             inert: document.getElementById('appShell').inert };`);
}

async function press(app, ...keys) {
  await app.driver.actions().sendKeys(...keys).perform();
}

async function shiftTab(app) {
  await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
}

describe("focus and the dialogs", () => {
  let app;
  let root;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "kernwell-focus-"));
    app = await startKernwell();
    await scanFolderByClick(app, mixedFontFolder(root));
  });

  afterEach(() => app && clearOverlays(app));

  after(async () => {
    await app?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  test("focus moves into the opened dialog and Tab and Shift+Tab stay inside it", async () => {
    await click(app, "btnOpenExtract");
    const opened = await focusInfo(app);
    assert.equal(opened.inDialog, true, `focus on ${opened.tag}#${opened.id}`);
    assert.equal(opened.inert, true, "the page behind is inert");
    const controls = await app.run(
      "return document.getElementById('modalBackdrop').querySelectorAll('button, input, select').length",
    );
    const seen = new Set();
    for (let i = 0; i < controls + 3; i++) {
      await press(app, Key.TAB);
      const now = await focusInfo(app);
      assert.ok(now.inDialog || now.inToast, `Tab ${i + 1} left the dialog for ${now.tag}#${now.id}`);
      seen.add(`${now.tag}#${now.id}`);
    }
    assert.ok(seen.has("BUTTON#mConfirm") && seen.has("BUTTON#btnCloseModal"), [...seen].join(" "));
    for (let i = 0; i < controls + 3; i++) {
      await shiftTab(app);
      const now = await focusInfo(app);
      assert.ok(now.inDialog || now.inToast, `Shift+Tab ${i + 1} left the dialog for ${now.tag}#${now.id}`);
    }
  });

  test("the buttons behind an open dialog cannot be focused or pressed", async () => {
    await waitForIdle(app);
    const reportBefore = await app.run("return state.report.scanned_dirs");
    await click(app, "btnOpenDuplicates");
    const reached = await app.run(`const button = document.getElementById('btnScanSystem');
      button.focus();
      return document.activeElement === button;`);
    assert.equal(reached, false, "an inert button takes no focus");
    // A pointer press where the scan button lies hits the backdrop and never the button behind it.
    const rect = await app.run("const r = document.getElementById('btnScanSystem').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];");
    await app.driver.actions().move({ x: Math.round(rect[0]), y: Math.round(rect[1]) }).click().perform();
    await sleep(500);
    assert.equal(await app.run("return state.scanning"), false, "no system scan started under the dialog");
    assert.deepEqual(await app.run("return state.report.scanned_dirs"), reportBefore);
  });

  test("closing gives the focus back to the opener, by Escape, by the close button and by Cancel", async () => {
    const cases = [
      ["btnOpenExtract", () => press(app, Key.ESCAPE)],
      ["pillDuplicates", () => click(app, "btnCloseModal")],
      ["btnOpenCorrupted", () => click(app, "mCancel")],
      ["btnViewWhitelist", () => click(app, "mCancel")],
    ];
    for (const [opener, close] of cases) {
      await click(app, opener);
      assert.equal((await focusInfo(app)).inDialog, true, opener);
      await close();
      assert.equal(await modalShown(app), false, opener);
      const back = await focusInfo(app);
      assert.deepEqual([back.id, back.inert], [opener, false], `focus after closing the dialog of ${opener}`);
    }
  });
});

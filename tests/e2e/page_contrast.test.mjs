// The light theme's text contrast in the real window: every text the user can see, on the main view and in
// each dialog, meets WCAG AA (4.5:1, large text 3:1) against what it is painted on.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, describe, test } from "node:test";
import { startKernwell } from "./lib/kernwell.mjs";
import { MEASURE_CONTRAST, belowNeed } from "./contrast.mjs";
import { mixedFontFolder } from "./page_fonts.mjs";
import { clearOverlays, click, inPage, scanFolderByClick, waitFor } from "./page_steps.mjs";

// Transitions and the dialog's fade are over, the pointer rests on nothing that reacts to it.
async function settle(app) {
  await app.driver.actions().move({ x: 1, y: 1 }).perform();
  await waitFor(app, "return document.getAnimations().every((a) => a.playState !== 'running')", {
    what: "the end of the transitions",
  });
}

async function measure(app, minimum) {
  await settle(app);
  const measured = await app.run(MEASURE_CONTRAST);
  assert.ok(measured.length >= minimum, `only ${measured.length} text elements seen: ${JSON.stringify(measured)}`);
  return measured;
}

async function assertReadable(app, minimum) {
  const measured = await measure(app, minimum);
  const low = belowNeed(measured).map((m) => `${m.what} "${m.text}": ${m.pair} is ${m.ratio}:1, below ${m.need}:1`);
  assert.deepEqual(low, [], `${measured.length} text elements measured`);
}

describe("light theme contrast", () => {
  let app;
  let root;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "kernwell-contrast-"));
    const folder = mixedFontFolder(root);
    app = await startKernwell();
    await scanFolderByClick(app, folder);
    await click(app, "btnThemeToggle");
  });

  afterEach(() => app && clearOverlays(app));

  after(async () => {
    await app?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  test("the measure finds the muted text that fails on the wells of the original light colours", async () => {
    // The light tokens as first drawn: muted #64748b on the #f1f5f9 wells is 4.34:1.
    await app.run(`document.documentElement.style.setProperty('--text-3', '#64748b')`);
    try {
      const low = belowNeed(await measure(app, 20)).filter((m) => m.pair === "#64748b on #f1f5f9");
      assert.ok(low.length >= 1, "the card previews' muted text on its well");
      assert.ok(low.every((m) => m.ratio === 4.34), JSON.stringify(low));
    } finally {
      await app.run(`document.documentElement.style.removeProperty('--text-3')`);
    }
  });

  test("the main view with a report", async () => {
    await assertReadable(app, 40);
  });

  test("progress of a scan and of an operation", async () => {
    await inPage(
      app,
      "./format.js",
      `window.dispatchEvent(new CustomEvent('kernwell:progress',
         { detail: { command: 'cmd_scan_fonts', phase: 'inspecting', found: 900, done: 300, total: 900 } }));`,
    );
    try {
      await assertReadable(app, 40);
    } finally {
      await inPage(
        app,
        "./format.js",
        `window.dispatchEvent(new CustomEvent('kernwell:progress',
           { detail: { command: 'cmd_scan_fonts', phase: 'done', found: 900, done: 900, total: 900 } }));`,
      );
    }
  });

  test("a success toast and an error toast", async () => {
    await inPage(app, "./toast.js", "m.showToast('✓ Done', false, '/tmp');");
    await assertReadable(app, 40);
    await inPage(app, "./toast.js", "m.showToast('Something failed', true);");
    await assertReadable(app, 40);
  });

  const dialogs = [
    ["whitelist viewer", "btnViewWhitelist", []],
    ["extract dialog", "btnOpenExtract", []],
    ["duplicates dialog", "btnOpenDuplicates", []],
    ["duplicates dialog, removal chosen and approved", "btnOpenDuplicates", ["rvCardRemove", "rvConfirmPerm"]],
    ["corrupted dialog", "btnOpenCorrupted", []],
    ["sort dialog", "btnOpenSortLang", ["srcFolderCard"]],
    ["sort dialog on families", "btnOpenSortFamily", []],
  ];
  for (const [name, opener, clicks] of dialogs) {
    test(name, async () => {
      await click(app, opener);
      await waitFor(app, "return !document.getElementById('modalBackdrop').classList.contains('hidden')");
      for (const id of clicks) await click(app, id);
      await assertReadable(app, 12);
    });
  }
});

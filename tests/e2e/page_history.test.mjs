// The undo history in the real window: each snapshot has its own undo, and one whose folder is not there
// (an unplugged volume) does not keep the older ones from being undone.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, renameSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { startKernwell } from "./lib/kernwell.mjs";
import { clearOverlays, click, dismissToast, modalShown, text, waitFor, waitForIdle, waitForToast } from "./page_steps.mjs";

const DEJAVU = "/usr/share/fonts/truetype/dejavu";

describe("undo history", () => {
  let app;
  let root;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "kernwell-history-"));
    app = await startKernwell();
    await waitForIdle(app);
  });

  afterEach(() => app && clearOverlays(app));

  after(async () => {
    await app?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  // The history asks the back end for its list first, then opens.
  async function openHistory() {
    await click(app, "btnHistory");
    await waitFor(
      app,
      "return !document.getElementById('modalBackdrop').classList.contains('hidden') && document.getElementById('historyList') ? true : null",
    );
  }

  test("an older snapshot is undone from the history while the newest waits for its volume", async () => {
    const fonts = join(root, "fonts");
    mkdirSync(fonts);
    const older = join(fonts, "DejaVuSans.ttf");
    const newer = join(fonts, "DejaVuSerif.ttf");
    copyFileSync(join(DEJAVU, "DejaVuSans.ttf"), older);
    copyFileSync(join(DEJAVU, "DejaVuSerif.ttf"), newer);
    const move = (path, to) => {
      const run = app.cli("cmd_extract_unused", { paths: [path], destinationDir: to, mode: "move", organizeBy: "flat" });
      assert.equal(run.status, 0, run.stderr);
      return JSON.parse(run.stdout).snapshot_id;
    };
    const olderId = move(older, join(root, "export"));
    const newerId = move(newer, join(root, "stick", "export"));
    renameSync(join(root, "stick"), join(root, "unplugged"));

    await openHistory();
    assert.equal(await modalShown(app), true);
    assert.equal(await text(app, "modalTitle"), "Undo history");
    const ids = await app.run("return Array.from(document.querySelectorAll('#historyList .history-item'), (r) => r.dataset.id)");
    assert.deepEqual(ids, [newerId, olderId], "newest first");

    await app.driver.findElement(By.css(`#historyList .history-item[data-id="${olderId}"] .history-undo`)).click();
    const undone = await waitForToast(app, "✓ Undo complete");
    assert.equal(undone.message, "✓ Undo complete — restored 1 files cleanly!");
    assert.equal(await modalShown(app), false);
    assert.equal(existsSync(older), true, "the older move is undone");
    assert.equal(existsSync(newer), false);
    await dismissToast(app);
    await waitForIdle(app);

    await openHistory();
    await app.driver.findElement(By.css(`#historyList .history-item[data-id="${newerId}"] .history-undo`)).click();
    const blocked = await waitForToast(app, "The folder");
    assert.equal(blocked.error, true);
    assert.match(blocked.message, /is not there \(is it on a removable volume that is not mounted\?\)/);
    assert.equal(existsSync(newer), false, "nothing was undone");
    await dismissToast(app);

    renameSync(join(root, "unplugged"), join(root, "stick"));
    await openHistory();
    await app.driver.findElement(By.css(`#historyList .history-item[data-id="${newerId}"] .history-undo`)).click();
    await waitForToast(app, "✓ Undo complete");
    assert.equal(existsSync(newer), true, "back once its volume is");
    await dismissToast(app);
    await waitForIdle(app);
    await openHistory();
    assert.equal(await app.run("return document.querySelectorAll('#historyList .history-item').length"), 0);
    assert.equal(await text(app, "historyList"), "No rollback snapshots yet.");
  });
});

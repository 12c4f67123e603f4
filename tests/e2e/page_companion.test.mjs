// The companion hand-off and the toast's Open Folder, with stand-ins for the desktop launcher and Glyphdock.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { startKernwell } from "./lib/kernwell.mjs";
import { SERIF } from "./page_fonts.mjs";
import { byId, click, dismissToast, scanFolderByClick, waitFor, waitForToast } from "./page_steps.mjs";

// Each stand-in appends one line with its arguments, so the test sees what was started and with what.
function standIn(bin, name, log) {
  const file = join(bin, name);
  writeFileSync(file, `#!/bin/sh\nprintf '%s|%s\\n' '${name}' "$*" >> '${log}'\n`);
  chmodSync(file, 0o755);
}

describe("companion hand-off", () => {
  let app;
  let root;
  let log;
  let savedPath;

  const launched = () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []);
  async function waitForLaunch(line) {
    const deadline = Date.now() + 10000;
    while (!launched().includes(line)) {
      if (Date.now() > deadline) throw new Error(`"${line}" was not started; started: ${JSON.stringify(launched())}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "kernwell-companion-"));
    const bin = join(root, "bin");
    mkdirSync(bin);
    log = join(root, "started.log");
    standIn(bin, "xdg-open", log);
    standIn(bin, "glyphdock", log);
    savedPath = process.env.PATH;
    process.env.PATH = `${bin}:${savedPath}`;
    app = await startKernwell();
  });

  after(async () => {
    await app?.stop();
    process.env.PATH = savedPath;
    rmSync(root, { recursive: true, force: true });
  });

  test("the companion button opens the default export folder, then the folder of the last extraction", async () => {
    const folder = join(root, "fonts");
    mkdirSync(folder);
    writeFileSync(join(folder, "DejaVuSerif.ttf"), readFileSync(SERIF));
    await scanFolderByClick(app, folder);
    const defaults = await app.run("return state.defaults");

    await click(app, "btnOpenGlyphdock");
    const toast = await waitForToast(app, "Opened");
    assert.deepEqual(toast, {
      message: "Opened export folder and launched Glyphdock.",
      error: false,
      hasOpenFolder: false,
    });
    await waitForLaunch(`xdg-open|${defaults.export_for_glyphdock}`);
    await waitForLaunch("glyphdock|");
    await dismissToast(app);

    const chosen = join(root, "my-export");
    await click(app, "btnOpenExtract");
    const dest = byId(app, "exDest");
    await dest.clear();
    await dest.sendKeys(chosen);
    await click(app, "mConfirm");
    await waitForToast(app, "✓ Extracted 1 fonts");
    await waitFor(app, "return !state.scanning");
    const result = await app.run("return state.lastExportDir");
    assert.equal(result, chosen);
    assert.equal(
      await app.run("return document.getElementById('previewExtractPath').textContent"),
      defaults.export_for_glyphdock,
    );

    await app.driver.findElement(By.css('#toast [data-act="open"]')).click();
    await waitForLaunch(`xdg-open|${chosen}`);
    assert.equal(
      await app.run("return !document.getElementById('toast').classList.contains('hidden')"),
      true,
      "the toast stays up",
    );
    await dismissToast(app);

    const before = launched().length;
    await click(app, "btnOpenGlyphdock");
    await waitForToast(app, "Opened export folder");
    const deadline = Date.now() + 10000;
    while (launched().length < before + 2 && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(launched().slice(before).sort(), ["glyphdock|", `xdg-open|${chosen}`].sort());
  });
});

// The window tests' way of choosing a folder in GTK's own chooser picks exactly the folder typed: also one
// holding a single sub-folder (which GTK completes inline), several, or a nested one.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chooseFolder } from "./lib/folder_dialog.mjs";
import { startKernwell } from "./lib/kernwell.mjs";

const TITLE = "Choose a folder for the test";

describe("choosing a folder in the GTK chooser", () => {
  let app;
  let root;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "kernwell-chooser-"));
    for (const sub of ["many/a", "many/b/c", "manymore", "single/only", "empty"]) mkdirSync(join(root, sub), { recursive: true });
    app = await startKernwell();
  });

  after(async () => {
    await app?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  const cases = [
    ["a folder with one sub-folder", "single"],
    ["a folder with several sub-folders", "many"],
    ["a folder whose name begins another's", "manymore"],
    ["a nested folder with one sub-folder", "many/b"],
    ["an empty folder", "empty"],
  ];
  for (const [name, relative] of cases) {
    test(name, async () => {
      const folder = join(root, relative);
      const picker = await app.openFolderPicker({ title: TITLE });
      await chooseFolder(TITLE, folder);
      assert.deepEqual(await picker.reply, { ok: true, text: JSON.stringify(folder) });
    });
  }
});

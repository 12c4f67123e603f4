// Steps the page tests share: waiting on the page, scanning a folder through the real folder chooser.
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { chooseFolder } from "./lib/folder_dialog.mjs";
import { sleep } from "./lib/processes.mjs";

// GTK titles a chooser opened without a title after the application's name.
export const CHOOSER_TITLE = "Kernwell";

/** Polls `script` in the page until it returns a truthy value, which it returns. */
export async function waitFor(app, script, { args = [], timeoutMs = 60000, what = script } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await app.run(script, ...args);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for: ${what}`);
    await sleep(100);
  }
}

/** Waits until no scan runs and a report is on screen. */
export function waitForIdle(app) {
  return waitFor(app, "return !!state.report && !state.scanning", { what: "an idle page with a report" });
}

/**
 * Runs `body` in the page as an async function body, with the page's ES module `modulePath` bound to `m` and the
 * extra arguments as `args`; returns what `body` returns and throws what it throws.
 */
export async function inPage(app, modulePath, body, ...args) {
  const answer = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     import(${JSON.stringify(modulePath)})
       .then(async (m) => ({ value: await (async () => { ${body} })() }))
       .then(done, (e) => done({ error: String(e && e.stack ? e.stack : e) }));`,
    ...args,
  );
  if ("error" in answer) throw new Error(`in the page: ${answer.error}`);
  return answer.value;
}

/** Closes the modal and hides the toast, so that a failed step leaves nothing over the next test's buttons. */
export function clearOverlays(app) {
  return inPage(app, "./modal.js", "m.closeModal(); document.getElementById('toast').classList.add('hidden');");
}

export function byId(app, id) {
  return app.driver.findElement(By.id(id));
}

export async function click(app, id) {
  await byId(app, id).click();
}

export function text(app, id) {
  return app.run("return document.getElementById(arguments[0]).textContent", id);
}

/** Scans `folder` as a user does: Scan Folder, then the folder typed into the native chooser. */
export async function scanFolderByClick(app, folder) {
  await waitForIdle(app);
  await click(app, "btnScanFolder");
  await chooseFolder(CHOOSER_TITLE, folder);
  await waitFor(
    app,
    `return !state.scanning && state.report && state.report.scope === 'custom' &&
            state.report.scanned_dirs[0] === arguments[0]`,
    { args: [folder], what: `the report of ${folder}` },
  );
}

/** Waits for a toast whose message starts with `prefix`; returns {message, error, hasOpenFolder}. */
export async function waitForToast(app, prefix) {
  return waitFor(
    app,
    `const el = document.getElementById('toast');
     const msg = el.querySelector('.toast-msg');
     if (el.classList.contains('hidden') || !msg || !msg.textContent.startsWith(arguments[0])) return null;
     return { message: msg.textContent, error: el.classList.contains('error'),
              hasOpenFolder: !!el.querySelector('[data-act="open"]') };`,
    { args: [prefix], what: `a toast starting "${prefix}"` },
  );
}

/** Closes the toast with its own ✕, as a user clears it off the dialog's buttons. */
export async function dismissToast(app) {
  await app.driver.findElement(By.css('#toast [data-act="dismiss"]')).click();
}

/** The counter of a list with checkboxes: "{n} selected • {size}", the size formatted as the page does. */
export function selectedLabel(fonts) {
  const bytes = fonts.reduce((sum, f) => sum + f.size_bytes, 0);
  let size = `${bytes} B`;
  if (bytes >= 1048576) size = `${(bytes / 1048576).toFixed(2)} MB`;
  else if (bytes >= 1024) size = `${(bytes / 1024).toFixed(1)} KB`;
  return `${fonts.length} selected • ${size}`;
}

/**
 * The duplicates counter: "{n} selected • {size}" with the size that archiving the fonts frees, from the file
 * system: a file with several names (hard links) counts once, and only when every one of its names is chosen.
 */
export function freedLabel(fonts) {
  const files = new Map();
  for (const f of fonts) {
    const st = statSync(f.path);
    const key = `${st.dev}:${st.ino}`;
    const file = files.get(key) || { chosen: 0, links: st.nlink, size: f.size_bytes };
    file.chosen += 1;
    files.set(key, file);
  }
  const freed = [...files.values()].filter((file) => file.chosen >= file.links).map((file) => ({ size_bytes: file.size }));
  return selectedLabel(freed).replace(/^\d+/, String(fonts.length));
}

/**
 * The checked state of every selectable entry of a windowed list, from the page's state (rows outside the
 * view are not in the page); throws when a checkbox on screen disagrees with that state.
 */
export function listChecks(app, listId) {
  return app.run(
    `const list = state.lists[arguments[0]];
     for (const box of document.querySelectorAll('#' + arguments[0] + ' input[type=checkbox]')) {
       if (box.checked !== list.isChecked(Number(box.dataset.i))) throw new Error('a checkbox disagrees with the list');
     }
     const checks = [];
     for (let i = 0; i < list.count; i += 1) if (list.source.checkable(i)) checks.push(list.isChecked(i));
     return checks;`,
    listId,
  );
}

export function modalShown(app) {
  return app.run("return !document.getElementById('modalBackdrop').classList.contains('hidden')");
}

/** Every file under `dir`, as paths relative to it, sorted. */
export function filesUnder(dir) {
  const found = [];
  const walk = (sub) => {
    for (const name of readdirSync(join(dir, sub))) {
      const rel = sub ? `${sub}/${name}` : name;
      if (statSync(join(dir, rel)).isDirectory()) walk(rel);
      else found.push(rel);
    }
  };
  walk("");
  return found.sort();
}

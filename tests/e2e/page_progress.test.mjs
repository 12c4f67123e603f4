// The progress bar: the phases of a real scan as the shell reports them, Cancel keeping the previous report,
// and "{n} of {N}" for real operations on many files, in the open dialog or in the hero card.
import assert from "node:assert/strict";
import { copyFileSync, linkSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, describe, test } from "node:test";
import { startKernwell } from "./lib/kernwell.mjs";
import { manyFontsFolder } from "./page_fonts.mjs";
import { clearOverlays, click, filesUnder, inPage, text, waitForIdle, waitForToast } from "./page_steps.mjs";

const COUNT = 10000;
// Enough files that moving them and putting them back each take several of the shell's progress pushes.
const OP_COUNT = 3000;
const SMALL_FONT = "/usr/share/fonts/truetype/noto/NotoSansLycian-Regular.ttf";

function smallFontsFolder(root, count) {
  const dir = join(root, "op");
  mkdirSync(dir, { recursive: true });
  const first = join(dir, "lycian-00000.ttf");
  copyFileSync(SMALL_FONT, first);
  for (let i = 1; i < count; i++) linkSync(first, join(dir, `lycian-${String(i).padStart(5, "0")}.ttf`));
  return dir;
}

function expectedText(d) {
  if (d.phase === "walking") return `Looking for font files… ${d.found} found`;
  if (d.phase === "inspecting") return `${d.done} of ${d.total} fonts inspected`;
  if (d.phase === "grouping") return "Grouping duplicate fonts…";
  return `${d.done} of ${d.total}`;
}

function expectedValues(d) {
  if (d.phase === "walking") return ["0", String(d.found)];
  if (d.phase === "grouping") return [String(d.total), String(d.total)];
  return [String(Math.min(d.done, d.total)), String(d.total)];
}

// Listens after the page's own handler, so each entry is what the page showed for that event.
const RECORD_BAR = `
  const seen = [];
  const record = (e) => {
    const wrap = document.getElementById(e.detail.command === 'cmd_scan_fonts' ? 'scanProgress' : 'opProgress') ||
      document.getElementById('scanProgress');
    const bar = wrap.querySelector('[role=progressbar]');
    seen.push({ detail: e.detail, hidden: wrap.classList.contains('hidden'),
      text: wrap.querySelector('.progress-text').textContent,
      now: bar.getAttribute('aria-valuenow'), max: bar.getAttribute('aria-valuemax'),
      cancel: !document.getElementById('btnCancelScan').hidden,
      inFooter: document.getElementById('modalFooter').contains(wrap) });
  };
  window.addEventListener('kernwell:progress', record);`;

describe("progress", () => {
  let app;
  let root;
  let folder;
  let opFolder;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "kernwell-progress-"));
    folder = manyFontsFolder(root, COUNT);
    opFolder = smallFontsFolder(root, OP_COUNT);
    app = await startKernwell();
    await waitForIdle(app);
  });

  afterEach(() => app && clearOverlays(app));

  after(async () => {
    await app?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  test("a scan shows its phase and count in a progress bar, which goes when the scan ends", async () => {
    const seen = await inPage(
      app,
      "./scan.js",
      `${RECORD_BAR}
       await m.runScan(args[0]);
       window.removeEventListener('kernwell:progress', record);
       return seen;`,
      folder,
    );
    const running = seen.filter((s) => s.detail.phase !== "done");
    assert.ok(running.length >= 1, `progress while scanning ${COUNT} fonts: ${JSON.stringify(seen.map((s) => s.detail))}`);
    for (const s of running) {
      assert.equal(s.detail.command, "cmd_scan_fonts");
      assert.equal(s.hidden, false, s.detail.phase);
      assert.equal(s.text, expectedText(s.detail));
      assert.deepEqual([s.now, s.max], expectedValues(s.detail), s.detail.phase);
      assert.equal(s.cancel, true, "a scan can be cancelled");
    }
    assert.equal(seen.at(-1).detail.phase, "done");
    assert.equal(seen.at(-1).hidden, true);
    assert.equal(await text(app, "statTotal"), String(COUNT));
    assert.equal(await app.run("return document.getElementById('scanProgress').classList.contains('hidden')"), true);
  });

  test("once the scan is over, the bar counts the report's fonts as they reach the page, without Cancel", async () => {
    await waitForIdle(app);
    const seen = await inPage(
      app,
      "./scan.js",
      `const bar = document.getElementById('progressBar');
       const wrap = document.getElementById('scanProgress');
       let scanDone = false;
       const shown = [];
       const onEvent = (e) => { if (e.detail.phase === 'done') scanDone = true; };
       window.addEventListener('kernwell:progress', onEvent);
       const watch = new MutationObserver(() => {
         if (!scanDone || wrap.classList.contains('hidden')) return;
         shown.push({ text: document.getElementById('progressText').textContent,
           now: bar.getAttribute('aria-valuenow'), max: bar.getAttribute('aria-valuemax'),
           cancel: !document.getElementById('btnCancelScan').hidden });
       });
       watch.observe(wrap, { subtree: true, childList: true, characterData: true, attributes: true });
       await m.runScan(args[0]);
       watch.disconnect();
       window.removeEventListener('kernwell:progress', onEvent);
       return { shown, hidden: wrap.classList.contains('hidden') };`,
      folder,
    );
    const loading = seen.shown.filter((s) => s.text.startsWith("Showing the report"));
    assert.ok(loading.length >= 2, JSON.stringify(seen.shown));
    for (const s of loading) {
      assert.equal(s.text, `Showing the report… ${s.now} of ${COUNT} fonts`);
      assert.equal(s.max, String(COUNT));
      assert.equal(s.cancel, false, "nothing left to cancel");
    }
    const counts = loading.map((s) => Number(s.now));
    assert.ok(counts.every((n, i) => i === 0 || n >= counts[i - 1]), `counts grow: ${counts}`);
    assert.equal(counts.at(-1), COUNT);
    assert.equal(seen.hidden, true, "no bar once the report is shown");
  });

  test("the bar speaks the page's language: its label, its text and its value text", async () => {
    await waitForIdle(app);
    const setLanguage = (code) =>
      app.run(`const s = document.getElementById('langSelect'); s.value = arguments[0]; s.dispatchEvent(new Event('change'));`, code);
    await setLanguage("de");
    try {
      const seen = await inPage(
        app,
        "./scan.js",
        `const bar = document.getElementById('progressBar');
         const seen = [];
         const record = (e) => { if (e.detail.phase === 'inspecting') seen.push({ label: bar.getAttribute('aria-label'),
           value: bar.getAttribute('aria-valuetext'), text: document.getElementById('progressText').textContent, d: e.detail }); };
         window.addEventListener('kernwell:progress', record);
         await m.runScan(args[0]);
         window.removeEventListener('kernwell:progress', record);
         return seen;`,
        folder,
      );
      assert.ok(seen.length >= 1);
      for (const s of seen) {
        const german = `${s.d.done} von ${s.d.total} Schriften geprüft`;
        assert.deepEqual([s.label, s.value, s.text], ["Fortschritt", german, german]);
      }
    } finally {
      await setLanguage("en");
    }
  });

  test("Cancel stops the scan and the previous report stays", async () => {
    await waitForIdle(app);
    const before = await app.run("state.report.__before = true; return document.getElementById('statTotal').textContent");
    const seen = await inPage(
      app,
      "./scan.js",
      `${RECORD_BAR}
       window.addEventListener('kernwell:progress', () => document.getElementById('btnCancelScan').click(), { once: true });
       await m.runScan(args[0]);
       window.removeEventListener('kernwell:progress', record);
       return seen;`,
      folder,
    );
    assert.ok(seen.length >= 1);
    const toast = await waitForToast(app, "Scan cancelled");
    assert.deepEqual(toast, { message: "Scan cancelled — the previous report is kept.", error: false, hasOpenFolder: false });
    assert.equal(await app.run("return state.report.__before === true"), true, "the report before the scan");
    assert.equal(await text(app, "statTotal"), before);
    assert.equal(await text(app, "btnScanSystemLabel"), "Scan System Fonts");
    assert.equal(await app.run("return document.getElementById('scanProgress').classList.contains('hidden')"), true);
  });

  test("a real move of many files shows '{n} of {N}' in its dialog, and its undo in the hero card without Cancel", async () => {
    await inPage(app, "./scan.js", "await m.runScan(args[0]);", opFolder);
    await waitForIdle(app);
    await inPage(app, "./format.js", `${RECORD_BAR} window.__seen = seen; window.__record = record;`);
    await click(app, "btnOpenExtract");
    await click(app, "exCardMove");
    await click(app, "mConfirm");
    await waitForToast(app, "✓ Extracted");
    await click(app, "btnUndoLast");
    await waitForToast(app, "✓ Undo complete");
    const seen = await app.run(`window.removeEventListener('kernwell:progress', window.__record); return window.__seen;`);
    const of = (command) => seen.filter((s) => s.detail.command === command);
    for (const [command, where] of [["cmd_extract_unused", "the dialog's footer"], ["cmd_undo_last", "the hero card"]]) {
      // Before an operation has counted its files it reports a total of 0, which shows no bar.
      const early = of(command).filter((s) => s.detail.phase === "working" && s.detail.total === 0);
      assert.deepEqual(early.filter((s) => !s.hidden), [], `${command}: no bar before the total is known`);
      const working = of(command).filter((s) => s.detail.phase === "working" && s.detail.total !== 0 && s.detail.done < OP_COUNT);
      assert.ok(working.length >= 1, `${command} reported while it ran: ${JSON.stringify(of(command).map((s) => s.detail))}`);
      for (const s of working) {
        assert.equal(s.detail.total, OP_COUNT);
        assert.deepEqual([s.hidden, s.text, s.now, s.max], [false, expectedText(s.detail), ...expectedValues(s.detail)], where);
        assert.equal(s.text, `${s.detail.done} of ${OP_COUNT}`);
      }
      assert.equal(of(command).at(-1).detail.phase, "done");
    }
    assert.ok(of("cmd_extract_unused").some((s) => s.inFooter), "the extraction's count in the dialog's footer");
    assert.ok(of("cmd_undo_last").every((s) => !s.cancel), "no Cancel for an operation");
    assert.equal(filesUnder(opFolder).length, OP_COUNT, "the undo put every file back");
    const bars = await app.run(`return ['scanProgress', 'opProgress'].map((id) => {
      const el = document.getElementById(id); return !el || el.classList.contains('hidden'); });`);
    assert.deepEqual(bars, [true, true], "no bar once the operations ended");
  });

  test("an operation on a few files shows no bar", async () => {
    await click(app, "btnOpenExtract");
    const shown = await inPage(
      app,
      "./format.js",
      `${RECORD_BAR}
       const push = (detail) => window.dispatchEvent(new CustomEvent('kernwell:progress', { detail }));
       push({ command: 'cmd_extract_unused', phase: 'working', found: 0, done: 20, total: 80 });
       push({ command: 'cmd_extract_unused', phase: 'done', found: 0, done: 80, total: 80 });
       window.removeEventListener('kernwell:progress', record);
       return seen;`,
    );
    assert.deepEqual(shown.map((s) => s.hidden), [true, true]);
  });
});

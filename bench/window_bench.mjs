// The window at scale, on the real program under a display: for each generated library (10k, 50k, 150k fonts),
// the command-line scan, then in a fresh window the page's own scan of the folder (report on screen), the
// longest wait of the page's event loop meanwhile, each review dialog's open time, element count and scroll
// steps, and the peak memory of the window program and of its web process. With --old-path, also the one-message
// delivery (the whole report as one script message and one JSON.parse) in a fresh window, for comparison.
// With --installed, each library is installed instead in a benchmark HOME's ~/.local/share/fonts (hard links,
// which fontconfig reads as the files they are), as a user with many fonts has them: the first start before
// fontconfig's caches exist, then with the caches built (fc-cache), each start measured from launch to the start-up
// scan's report on screen, beside the command-line system scan under the same HOME.
// Usage: node bench/window_bench.mjs [--out FILE] [--old-path] [--installed] LIBRARY_DIR...   (KERNWELL_BINARY
// names the program; WINDOW_BENCH_RUNS command-line scans, default 3, and WINDOW_BENCH_WINDOW_RUNS fresh windows,
// default 2, each)
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { binary, makeHome, homeEnvironment, startKernwell } from '../tests/e2e/lib/kernwell.mjs';
import { descendantsOf } from '../tests/e2e/lib/processes.mjs';

// Measured as users get it: the program's own painting choice for this machine.
process.env.KERNWELL_PAINTING ??= 'auto';

const args = process.argv.slice(2);
const outIndex = args.indexOf('--out');
const outFile = outIndex >= 0 ? args.splice(outIndex, 2)[1] : null;
const oldPath = args.includes('--old-path');
const installed = args.includes('--installed');
const libraries = args.filter((a) => !a.startsWith('--'));
const RUNS = Number(process.env.WINDOW_BENCH_RUNS || 3);
const WINDOW_RUNS = Number(process.env.WINDOW_BENCH_WINDOW_RUNS || 2);
const DIALOGS = [
  ['whitelist', 'btnViewWhitelist'],
  ['extract', 'btnOpenExtract'],
  ['duplicates', 'btnOpenDuplicates'],
  ['corrupted', 'btnOpenCorrupted'],
  ['sort', 'btnOpenSortLang'],
];

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

/** One command-line scan as a whole process: seconds and peak RSS in KiB. */
function cliScan(folder, home) {
  const run = spawnSync('/usr/bin/time', ['-f', '%e %M', binary, 'scan', ...(folder ? [folder] : []), '--json'], {
    env: homeEnvironment(home),
    encoding: 'utf8',
    maxBuffer: 1024 * 1024 * 1024,
  });
  if (run.status !== 0) throw new Error(`kernwell scan failed: ${run.stderr}`);
  const [seconds, kib] = run.stderr.trim().split('\n').at(-1).split(' ').map(Number);
  return { seconds, peak_kib: kib };
}

const comm = (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
const statusKib = (pid, key) =>
  Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm'))[1]);
const highWater = (pid) => statusKib(pid, 'VmHWM');
const resident = (pid) => statusKib(pid, 'VmRSS');

/** Both processes' peak so far and resident size now, in KiB. */
function memory({ program, web }) {
  return {
    program_peak_kib: highWater(program),
    program_rss_kib: resident(program),
    web_peak_kib: web ? highWater(web) : null,
    web_rss_kib: web ? resident(web) : null,
  };
}

function programs(app) {
  const program = descendantsOf(app.pgid).find((pid) => comm(pid) === 'kernwell');
  const web = descendantsOf(program).find((pid) => comm(pid).startsWith('WebKitWebProces'));
  return { program, web };
}

// Installs the lag probe: a 10 ms timer whose late ticks show how long any click would have waited.
const PROBE = `
  if (!window.__lag) {
    window.__lag = { max: 0, last: performance.now() };
    setInterval(() => {
      const now = performance.now();
      window.__lag.max = Math.max(window.__lag.max, now - window.__lag.last - 10);
      window.__lag.last = now;
    }, 10);
  }
  window.__lag.max = 0;
  window.__lag.last = performance.now();`;
const PAINTED = 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))';

async function pageScan(app, folder) {
  return app.driver.executeAsyncScript(
    `const [folder, done] = arguments;
     ${PROBE}
     (async () => {
       const { runScan } = await import('./scan.js');
       const { state } = await import('./state.js');
       const before = state.report;
       const shownBefore = state.shownReport;
       let answered_ms = null;
       const onDone = (e) => { if (e.detail.phase === 'done') answered_ms = performance.now() - start; };
       window.addEventListener('kernwell:progress', onDone);
       // The frame after the one in which the new report's figures were first put on the page.
       let shown_ms = null;
       const watch = () => {
         if (state.shownReport === shownBefore) return requestAnimationFrame(watch);
         requestAnimationFrame(() => requestAnimationFrame(() => (shown_ms = performance.now() - start)));
       };
       requestAnimationFrame(watch);
       const start = performance.now();
       await runScan(folder);
       window.removeEventListener('kernwell:progress', onDone);
       await ${PAINTED};
       if (state.report === before) throw new Error('no new report on screen');
       while (shown_ms === null) await ${PAINTED};
       return { shown_ms, report_ms: performance.now() - start, answered_ms, fonts: state.report.fonts.length, lag_ms: window.__lag.max };
     })().then(done, (e) => done({ error: String(e) }));`,
    folder,
  );
}

async function openDialog(app, id) {
  return app.driver.executeAsyncScript(
    `const [id, done] = arguments;
     ${PROBE}
     (async () => {
       const backdrop = document.getElementById('modalBackdrop');
       const start = performance.now();
       document.getElementById(id).click();
       // A dialog with nothing to review shows a toast instead of opening.
       while (backdrop.classList.contains('hidden')) {
         if (performance.now() - start > 60000) throw new Error('the dialog did not open within 60 s');
         await new Promise((r) => setTimeout(r, 5));
       }
       await ${PAINTED};
       return { open_ms: performance.now() - start, elements: backdrop.querySelectorAll('*').length };
     })().then(done, (e) => done({ error: String(e) }));`,
    id,
  );
}

// Scrolls the dialog's longest list one screen at a time, then closes the dialog.
async function scrollAndClose(app) {
  return app.driver.executeAsyncScript(
    `const done = arguments[0];
     (async () => {
       const backdrop = document.getElementById('modalBackdrop');
       const lists = [...backdrop.querySelectorAll('*')].filter((e) => e.scrollHeight > e.clientHeight + 20);
       const list = lists.sort((a, b) => b.scrollHeight - a.scrollHeight)[0];
       const steps = [];
       let elements = 0;
       for (let i = 0; list && i < 8; i++) {
         const t = performance.now();
         list.scrollTop += list.clientHeight;
         await ${PAINTED};
         steps.push(performance.now() - t);
         elements = Math.max(elements, list.querySelectorAll('*').length);
       }
       const lag_ms = window.__lag.max;
       const { closeModal } = await import('./modal.js');
       closeModal();
       await ${PAINTED};
       return { scroll_max_ms: steps.length ? Math.max(...steps) : null, scroll_median_ms: steps.length ? steps.sort((a, b) => a - b)[steps.length >> 1] : null,
                scroll_steps: steps.length, list_elements: elements, lag_ms };
     })().then(done, (e) => done({ error: String(e) }));`,
  );
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function dialog(app, procs, id) {
  const before = memory(procs);
  const opened = await openDialog(app, id);
  const open = memory(procs);
  const scrolled = await scrollAndClose(app);
  // The web process frees a closed dialog's objects at its next collection, not at once.
  await pause(5000);
  const closed = memory(procs);
  return {
    ...opened,
    ...scrolled,
    lag_ms: Math.max(opened.lag_ms ?? 0, scrolled.lag_ms ?? 0),
    web_rss_before_kib: before.web_rss_kib,
    web_rss_open_kib: open.web_rss_kib,
    web_rss_closed_kib: closed.web_rss_kib,
  };
}

async function oldPathRun(folder) {
  const app = await startKernwell({ scriptTimeoutMs: 600000 });
  try {
    await untilIdle(app);
    const figures = await app.driver.executeAsyncScript(
      `const [folder, done] = arguments;
       ${PROBE}
       (async () => {
         const start = performance.now();
         const text = await window.webkit.messageHandlers.kernwell.postMessage({ cmd: 'cmd_scan_fonts', args: { customDir: folder } });
         const arrived = performance.now();
         const report = JSON.parse(text);
         const parsed = performance.now();
         await ${PAINTED};
         return { message_ms: arrived - start, parse_ms: parsed - arrived, characters: text.length, fonts: report.fonts.length, lag_ms: window.__lag.max };
       })().then(done, (e) => done({ error: String(e) }));`,
      folder,
    );
    const { program, web } = programs(app);
    return { ...figures, ...memory({ program, web }) };
  } finally {
    await app.stop();
  }
}

// The report delivered in parts to ui/report_loader.js in a fresh window, with nothing rendered: what the
// delivery itself costs, apart from the page's rendering.
async function partsRun(folder) {
  const app = await startKernwell({ scriptTimeoutMs: 600000 });
  try {
    // The start-up scan's report, delivered after this one, would replace it before its slices are fetched.
    await untilIdle(app);
    const figures = await app.driver.executeAsyncScript(
      `const [folder, done] = arguments;
       ${PROBE}
       (async () => {
         const { loadReport } = await import('./report_loader.js');
         let events = 0;
         const start = performance.now();
         const report = await loadReport(folder, { onProgress: () => events++ });
         return { load_ms: performance.now() - start, fonts: report.fonts.length, events, lag_ms: window.__lag.max };
       })().then(done, (e) => done({ error: String(e) }));`,
      folder,
    );
    return { ...figures, ...memory(programs(app)) };
  } finally {
    await app.stop();
  }
}

// Waits for the start-up scan of the system fonts to be on screen.
async function untilIdle(app) {
  await app.driver.executeAsyncScript(
    `const done = arguments[0];
     import('./state.js').then(async ({ state }) => {
       while (!state.report || state.scanning) await new Promise((r) => setTimeout(r, 50));
       done();
     });`,
  );
}

async function windowRun(folder) {
  const app = await startKernwell({ scriptTimeoutMs: 600000 });
  try {
    await untilIdle(app);
    const procs = programs(app);
    // What the program and its page hold with the start-up system scan on screen, before the library's scan.
    const idle = memory(procs);
    const scan = await pageScan(app, folder);
    const scanned = memory(procs);
    console.log(`  report on screen ${scan.shown_ms?.toFixed(0)} ms, every font on the page ${scan.report_ms?.toFixed(0)} ms ` +
      `(answered ${scan.answered_ms?.toFixed(0)} ms), ` +
      `longest wait ${scan.lag_ms?.toFixed(0)} ms${scan.error ? `, ${scan.error}` : ''}`);
    const dialogs = {};
    for (const [name, id] of DIALOGS) {
      dialogs[name] = await dialog(app, procs, id);
      const d = dialogs[name];
      console.log(`  ${name}: open ${d.open_ms?.toFixed(0)} ms, scroll step ${d.scroll_max_ms?.toFixed(0)} ms at most, ` +
        `${d.list_elements} list elements, longest wait ${d.lag_ms?.toFixed(0)} ms${d.error ? `, ${d.error}` : ''}`);
    }
    return { idle, scan, scanned, dialogs, ...memory(procs) };
  } finally {
    await app.stop();
  }
}

// When a process started, in milliseconds since the epoch (its start in clock ticks after boot, /proc/PID/stat;
// the boot from /proc/uptime, as /proc/stat's btime is whole seconds).
function startedAt(pid) {
  const boot = Date.now() - Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;
  const ticks = Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[19]);
  return boot + (ticks * 1000) / 100;
}

// From launch: the page's first paint, the start-up scan's report on screen, and the longest wait of the page's
// event loop from the first moment a script can run in it until then.
async function launchRun(home) {
  const launched = Date.now();
  // A first start before fontconfig's caches exist reads every installed font before the window opens.
  const app = await startKernwell({ home, scriptTimeoutMs: 600000, sessionTimeoutMs: 600000 });
  try {
    const start = await app.driver.executeAsyncScript(
      `const done = arguments[0];
       ${PROBE}
       (async () => {
         const { state } = await import('./state.js');
         const paint = performance.getEntriesByType('paint')[0];
         const origin = performance.timeOrigin;
         const first_paint_epoch = paint ? origin + paint.startTime : null;
         const probe_epoch = Date.now();
         while (!state.shownReport || state.scanning) await new Promise((r) => setTimeout(r, 5));
         await ${PAINTED};
         return { first_paint_epoch, probe_epoch, report_epoch: origin + performance.now(), fonts: state.report.fonts.length,
                  lag_ms: window.__lag.max };
       })().then(done, (e) => done({ error: String(e) }));`,
    );
    const procs = programs(app);
    const program = startedAt(procs.program);
    const figures = {
      first_paint_ms: start.first_paint_epoch ? start.first_paint_epoch - launched : null,
      // From the program's own start, without WebDriver's: to the nearest 10 ms clock tick.
      program_first_paint_ms: start.first_paint_epoch ? start.first_paint_epoch - program : null,
      program_report_ms: start.report_epoch - program,
      script_ms: start.probe_epoch - launched,
      report_ms: start.report_epoch - launched,
      fonts: start.fonts,
      lag_ms: start.lag_ms,
      error: start.error,
    };
    console.log(`  from the program's start: first paint ${figures.program_first_paint_ms?.toFixed(0)} ms, report ` +
      `${figures.program_report_ms?.toFixed(0)} ms`);
    console.log(`  first paint ${figures.first_paint_ms?.toFixed(0)} ms, report on screen ${figures.report_ms?.toFixed(0)} ms ` +
      `from launch (${figures.fonts} fonts), longest wait ${figures.lag_ms?.toFixed(0)} ms${figures.error ? `, ${figures.error}` : ''}`);
    const dialogs = {};
    for (const [name, id] of DIALOGS) {
      dialogs[name] = await dialog(app, procs, id);
      const d = dialogs[name];
      console.log(`  ${name}: open ${d.open_ms?.toFixed(0)} ms, scroll step ${d.scroll_max_ms?.toFixed(0)} ms at most, ` +
        `longest wait ${d.lag_ms?.toFixed(0)} ms${d.error ? `, ${d.error}` : ''}`);
    }
    return { start: figures, dialogs, ...memory(procs) };
  } finally {
    await app.stop({ keepHome: true });
  }
}

const seconds = (since) => (Date.now() - since) / 1000;

async function installedLibrary(folder) {
  const home = makeHome();
  const label = path.basename(folder);
  try {
    const fonts = path.join(homeEnvironment(home).XDG_DATA_HOME, 'fonts');
    mkdirSync(fonts, { recursive: true });
    let since = Date.now();
    execFileSync('cp', ['-al', folder, path.join(fonts, label)]);
    const install_s = seconds(since);
    console.log(`${label} installed in ${home}: ${install_s.toFixed(1)} s`);
    console.log(`${label}: first start, no fontconfig cache`);
    const first = await launchRun(home);
    since = Date.now();
    execFileSync('fc-cache', [], { env: homeEnvironment(home) });
    const fc_cache_s = seconds(since);
    console.log(`${label}: fc-cache ${fc_cache_s.toFixed(1)} s`);
    cliScan(null, home);
    const cliRuns = [];
    const windows = [];
    for (let i = 0; i < Math.max(RUNS, WINDOW_RUNS); i++) {
      cliRuns.push(cliScan(null, home));
      console.log(`${label}: command-line system scan ${cliRuns.at(-1).seconds.toFixed(2)} s, peak ${(cliRuns.at(-1).peak_kib / 1024).toFixed(0)} MiB`);
      if (i >= WINDOW_RUNS) continue;
      console.log(`${label}: window, run ${i + 1} of ${WINDOW_RUNS}`);
      windows.push({ ...(await launchRun(home)), cli_seconds: cliRuns.at(-1).seconds });
      const w = windows.at(-1);
      console.log(`  program peak ${(w.program_peak_kib / 1024).toFixed(0)} MiB, web peak ${(w.web_peak_kib / 1024).toFixed(0)} MiB`);
    }
    const cli = {
      seconds: median(cliRuns.map((r) => r.seconds)),
      runs_s: cliRuns.map((r) => r.seconds),
      peak_kib: Math.max(...cliRuns.map((r) => r.peak_kib)),
    };
    return { library: label, folder, install_s, fc_cache_s, first_start: first, cli, windows };
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

const results = [];
for (const folder of installed ? [] : libraries) {
  const home = makeHome();
  const label = path.basename(folder);
  // The first scan fills the page cache; then each window run follows a command-line run, so that both see the
  // same cache and the same load from other work on the machine.
  cliScan(folder, home);
  const cliRuns = [];
  const windows = [];
  for (let i = 0; i < Math.max(RUNS, WINDOW_RUNS); i++) {
    cliRuns.push(cliScan(folder, home));
    console.log(`${label}: command-line scan ${cliRuns.at(-1).seconds.toFixed(2)} s, peak ${(cliRuns.at(-1).peak_kib / 1024).toFixed(0)} MiB`);
    if (i >= WINDOW_RUNS) continue;
    console.log(`${label}: window, run ${i + 1} of ${WINDOW_RUNS}`);
    windows.push({ ...(await windowRun(folder)), cli_seconds: cliRuns.at(-1).seconds });
    const w = windows.at(-1);
    console.log(`  program peak ${(w.program_peak_kib / 1024).toFixed(0)} MiB, web peak ${(w.web_peak_kib / 1024).toFixed(0)} MiB`);
  }
  const cli = {
    seconds: median(cliRuns.map((r) => r.seconds)),
    runs: cliRuns.length,
    runs_s: cliRuns.map((r) => r.seconds),
    peak_kib: Math.max(...cliRuns.map((r) => r.peak_kib)),
  };
  console.log(`${label}: delivery in parts`);
  const parts = await partsRun(folder);
  console.log(`  ${JSON.stringify(parts)}`);
  const entry = { library: label, folder, cli, windows, parts };
  if (oldPath) {
    console.log(`${label}: one-message delivery`);
    entry.old_path = await oldPathRun(folder);
    console.log(`  ${JSON.stringify(entry.old_path)}`);
  }
  results.push(entry);
}
for (const folder of installed ? libraries : []) results.push(await installedLibrary(folder));
const load = readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
const output = { load_average: Number(load), installed, runs: RUNS, window_runs: WINDOW_RUNS, results };
if (outFile) writeFileSync(outFile, JSON.stringify(output, null, 1));


// Measures the page on a large library in the real window: the report's arrival against the command-line scan,
// the longest wait a click would have had meanwhile, each dialog's opening, the elements its list holds, a
// scroll step of one screen, and the peaks of the window program and the web process.
// Run under a display: node page_bench.mjs FOLDER (KERNWELL_BINARY names the program). Not a test.
import { readFileSync, readdirSync } from 'node:fs';
import { runKernwell, startKernwell } from './lib/kernwell.mjs';
import { inPage } from './page_steps.mjs';

// Measured as users get it: the program's own painting choice for this machine.
process.env.KERNWELL_PAINTING ??= 'auto';

const folder = process.argv[2];
if (!folder) throw new Error('usage: node page_bench.mjs FOLDER');

const elapsedMs = (start) => Number(process.hrtime.bigint() - start) / 1e6;

// Peak resident sizes (VmHWM) of the processes of the harness's group, by command name.
function peaks(pgid) {
  const found = {};
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) !== pgid) continue;
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      const name = /^Name:\s+(.*)$/m.exec(status)[1];
      const kb = Number(/^VmHWM:\s+(\d+)/m.exec(status)?.[1] ?? 0);
      found[name] = Math.max(found[name] ?? 0, kb);
    } catch {
      // the process ended meanwhile
    }
  }
  return Object.fromEntries(Object.entries(found).map(([name, kb]) => [name, `${(kb / 1024).toFixed(0)} MB`]));
}

// The report through the page's own scan, with a 4 ms heartbeat whose longest gap is the longest click wait.
const SCAN = `
  let last = performance.now();
  let longest = 0;
  const beat = setInterval(() => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; }, 4);
  const start = performance.now();
  await m.runScan(args[0]);
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const shown = performance.now() - start;
  clearInterval(beat);
  return { shown, longest, fonts: state.report.total_fonts };`;

// Opens a dialog and waits for its first painted frame; then scrolls its list by screens.
const DIALOG = `
  const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const start = performance.now();
  document.getElementById(args[0]).click();
  await frame();
  const open = performance.now() - start;
  const list = document.getElementById(args[1]);
  const steps = [];
  for (let i = 0; i < 20 && list; i += 1) {
    const t = performance.now();
    list.scrollTop += list.clientHeight;
    await new Promise((r) => requestAnimationFrame(r));
    steps.push(performance.now() - t);
  }
  steps.sort((a, b) => a - b);
  const elements = list ? list.querySelectorAll('*').length : 0;
  const pageElements = document.querySelectorAll('*').length;
  (await import('./modal.js')).closeModal();
  return { open, elements, pageElements, scrollMedian: steps[steps.length >> 1], scrollMax: steps[steps.length - 1] };`;

const cliStart = process.hrtime.bigint();
const cli = runKernwell(['scan', folder, '--json'], { timeoutMs: 600000 });
const cliMs = elapsedMs(cliStart);
if (cli.status !== 0) throw new Error(cli.stderr);

const app = await startKernwell();
try {
  await app.driver.manage().setTimeouts({ script: 600000 });
  await inPage(app, './scan.js', 'while (state.scanning) await new Promise((r) => setTimeout(r, 50)); return 0;');
  const scan = await inPage(app, './scan.js', SCAN, folder);
  console.log(
    `${scan.fonts} fonts: command-line scan ${cliMs.toFixed(0)} ms; report on the page ${scan.shown.toFixed(0)} ms ` +
      `(ratio ${(scan.shown / cliMs).toFixed(2)}); longest click wait ${scan.longest.toFixed(0)} ms`,
  );
  for (const [name, opener, list] of [
    ['whitelist', 'btnViewWhitelist', 'wlList'],
    ['extract', 'btnOpenExtract', 'exList'],
    ['duplicates', 'btnOpenDuplicates', 'rvList'],
    ['corrupted', 'btnOpenCorrupted', 'rvList'],
    ['sort', 'btnOpenSortLang', null],
  ]) {
    const d = await inPage(app, './format.js', DIALOG, opener, list);
    console.log(
      `${name} dialog: open ${d.open.toFixed(0)} ms, ${d.elements} elements in its list (${d.pageElements} in the page)` +
        (list ? `, scroll step median ${d.scrollMedian.toFixed(1)} ms, max ${d.scrollMax.toFixed(1)} ms` : ''),
    );
  }
  console.log('peaks:', JSON.stringify(peaks(app.pgid)));
} finally {
  await app.stop();
}

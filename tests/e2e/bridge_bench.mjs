// Measures the window's bridge on the real program: session start, a short call's round trip, a full system
// scan through the bridge against the same scan by `kernwell invoke`, and short calls answered during two scans.
// Run under a display: node bridge_bench.mjs (KERNWELL_BINARY names the program).
import { runKernwell, startKernwell } from './lib/kernwell.mjs';

const elapsedMs = (start) => Number(process.hrtime.bigint() - start) / 1e6;
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

async function sessionStarts(runs) {
  const times = [];
  let app;
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint();
    app = await startKernwell();
    times.push(elapsedMs(start));
    if (i < runs - 1) await app.stop();
  }
  console.log(`session start to page loaded: median ${median(times).toFixed(0)} ms of ${runs}`);
  return app;
}

async function shortCallRoundTrip(app, calls) {
  const [mid, p95] = await app.run(`
    return (async () => {
      const times = [];
      for (let i = 0; i < ${calls}; i++) {
        const start = performance.now();
        await window.webkit.messageHandlers.kernwell.postMessage({ cmd: 'cmd_get_defaults', args: {} });
        times.push(performance.now() - start);
      }
      times.sort((a, b) => a - b);
      return [times[times.length >> 1], times[Math.floor(times.length * 0.95)]];
    })();`);
  console.log(`cmd_get_defaults round trip in the page: median ${mid.toFixed(2)} ms, p95 ${p95.toFixed(2)} ms`);
}

async function scanThroughBridge(app, runs) {
  const bridge = [];
  const cli = [];
  let characters = 0;
  for (let i = 0; i < runs; i++) {
    const [ms, length] = await app.run(`
      return (async () => {
        const start = performance.now();
        const text = await window.webkit.messageHandlers.kernwell.postMessage({ cmd: 'cmd_scan_fonts', args: {} });
        JSON.parse(text);
        return [performance.now() - start, text.length];
      })();`);
    bridge.push(ms);
    characters = length;
    const start = process.hrtime.bigint();
    runKernwell(['invoke', 'cmd_scan_fonts', '{}'], { home: app.home });
    cli.push(elapsedMs(start));
  }
  console.log(
    `system scan, ${characters} characters of JSON: bridge + JSON.parse median ${median(bridge).toFixed(0)} ms, ` +
      `kernwell invoke process median ${median(cli).toFixed(0)} ms (ratio ${(median(bridge) / median(cli)).toFixed(2)})`,
  );
}

async function callsDuringScans(app) {
  const [count, mid, max] = await app.run(`
    return (async () => {
      const post = (cmd) => window.webkit.messageHandlers.kernwell.postMessage({ cmd, args: {} });
      let scanning = true;
      Promise.all([post('cmd_scan_fonts'), post('cmd_scan_fonts')]).then(() => { scanning = false; });
      const times = [];
      while (scanning) {
        const start = performance.now();
        await post('cmd_get_defaults');
        times.push(performance.now() - start);
      }
      times.sort((a, b) => a - b);
      return [times.length, times[times.length >> 1], times[times.length - 1]];
    })();`);
  console.log(`during two overlapping scans: ${count} short calls answered, median ${mid.toFixed(2)} ms, longest ${max.toFixed(1)} ms`);
}

const app = await sessionStarts(5);
try {
  await shortCallRoundTrip(app, 200);
  await scanThroughBridge(app, 3);
  await callsDuringScans(app);
} finally {
  await app.stop();
}

// The window's side of a scan: progress events pushed to the page, cancel, the report delivered in parts to
// ui/report_loader.js, and the preview endpoint that serves only the delivered report's fonts.
import assert from 'node:assert/strict';
import { linkSync, mkdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { makeHome, runKernwell, startKernwell } from './lib/kernwell.mjs';
import { inPage, waitForIdle } from './page_steps.mjs';
import { debianFonts } from './page_fonts.mjs';

/** `count` font files in folders of 50: hard links to Debian's fonts, so content repeats but names do not. */
function fontLibrary(root, count) {
  const fonts = debianFonts();
  assert.ok(fonts.length >= 50, `Debian's fonts are installed (${fonts.length} found)`);
  for (let i = 0; i < count; i++) {
    const folder = path.join(root, `g${String(Math.floor(i / 50)).padStart(3, '0')}`);
    if (i % 50 === 0) mkdirSync(folder, { recursive: true });
    const source = fonts[i % fonts.length];
    linkSync(source, path.join(folder, `f${String(i).padStart(5, '0')}${path.extname(source)}`));
  }
  return root;
}

const withoutDuration = (report) => ({ ...report, duration_ms: 0 });

// Runs loadReport in the page: {report, events, ms} or {error, events}.
function load(app, folder) {
  return inPage(
    app,
    './report_loader.js',
    `const events = [];
     const start = performance.now();
     try {
       const report = await m.loadReport(args[0], { onProgress: (d) => events.push({ ...d, at: performance.now() - start }) });
       // Key order is checked here: the WebDriver answer does not keep it.
       const keys = [Object.keys(report), Object.keys(report.fonts[0] || {})];
       return { report, keys, events, ms: performance.now() - start };
     } catch (error) {
       return { error: String(error), events };
     }`,
    folder,
  );
}

describe('a scan delivered to the page in parts', () => {
  let app;
  let home;
  let library;
  before(async () => {
    home = makeHome();
    library = fontLibrary(path.join(home, 'library'), 10000);
    app = await startKernwell({ home });
    await waitForIdle(app);
  });
  after(async () => {
    await app?.stop({ keepHome: true });
    rmSync(home, { recursive: true, force: true });
  });

  test('a 10,000-font report arrives whole: the same report as the command line gives', async () => {
    const loaded = await load(app, library);
    assert.equal(loaded.error, undefined, loaded.error);
    const cli = runKernwell(['scan', library, '--json'], { home });
    assert.equal(cli.status, 0, cli.stderr);
    const expected = JSON.parse(cli.stdout);
    assert.equal(loaded.report.fonts.length, 10000);
    assert.deepEqual(loaded.keys, [Object.keys(expected), Object.keys(expected.fonts[0])]);
    assert.deepEqual(withoutDuration(loaded.report), withoutDuration(expected));
  });

  test('progress comes as events, phase by phase, at least 5 a second, and ends with "done"', async () => {
    const { events, ms, error } = await load(app, library);
    assert.equal(error, undefined, error);
    const phases = events.map((e) => e.phase);
    assert.equal(phases.at(-1), 'done');
    const last = events.at(-1);
    assert.deepEqual([last.command, last.found, last.done, last.total], ['cmd_scan_fonts', 10000, 10000, 10000]);
    const order = ['walking', 'inspecting', 'grouping', 'done'];
    const ranks = phases.map((p) => order.indexOf(p));
    assert.ok(ranks.every((r, i) => r >= 0 && (i === 0 || r >= ranks[i - 1])), `phases in order: ${phases}`);
    for (const e of events) {
      assert.ok(e.done <= e.total || e.total === 0, JSON.stringify(e));
      if (e.phase === 'inspecting') assert.equal(e.total, e.found, JSON.stringify(e));
    }
    // One event per 100 ms while the call runs; a fifth of a second with no event would miss the rate.
    const running = events.filter((e) => e.phase !== 'done');
    const gaps = running.slice(1).map((e, i) => e.at - running[i].at);
    assert.ok(running.length >= Math.floor((last.at - 200) / 200), `${running.length} events in ${last.at} ms`);
    assert.ok(ms >= last.at, 'the report arrives after its last event');
    assert.ok(gaps.every((g) => g < 400), `gaps between events: ${gaps.map(Math.round)}`);
  });

  test('cmd_cancel_scan stops a running scan: it rejects with "Scan cancelled." and the report stays', async () => {
    const before = await load(app, library);
    const outcome = await inPage(
      app,
      './report_loader.js',
      `const bridge = await import('./bridge.js');
       let cancelAnswer = null;
       const events = [];
       const result = m.loadReport(args[0], {
         onProgress: (d) => {
           events.push(d);
           if (events.length === 1) bridge.invoke('cmd_cancel_scan', {}).then((a) => { cancelAnswer = a; });
         },
       }).then(() => 'resolved', (e) => e);
       const text = await result;
       const preview = await fetch(bridge.previewUrl(0));
       return { text, cancelAnswer, last: events.at(-1), preview: preview.status };`,
      library,
    );
    assert.equal(outcome.text, 'Scan cancelled.');
    assert.equal(outcome.cancelAnswer, null);
    assert.equal(outcome.last.phase, 'done');
    assert.ok(outcome.last.done < 10000, `stopped before every font was inspected (${outcome.last.done})`);
    // The delivered report is still the one before, and its previews still load.
    assert.equal(outcome.preview, 200);
    assert.equal(before.report.fonts.length, 10000);
  });
});

describe('the preview endpoint', () => {
  let app;
  let home;
  before(async () => {
    home = makeHome();
    app = await startKernwell({ home });
    await waitForIdle(app);
  });
  after(async () => {
    await app?.stop({ keepHome: true });
    rmSync(home, { recursive: true, force: true });
  });

  // Fetches each address in the page: [status, content type, bytes as base64].
  const fetchAll = (urls) =>
    inPage(
      app,
      './bridge.js',
      `return Promise.all(args[0].map(async (url) => {
         const response = await fetch(url);
         const bytes = new Uint8Array(await response.arrayBuffer());
         let binary = '';
         for (const b of bytes) binary += String.fromCharCode(b);
         return [response.status, response.headers.get('content-type'), btoa(binary)];
       }));`,
      urls,
    );

  test("serves the current report's font files by index, with a font type", async () => {
    const folder = path.join(home, 'few');
    fontLibrary(folder, 60);
    const { report } = await load(app, folder);
    const urls = await inPage(app, './bridge.js', 'return [0, 1, 59].map((i) => m.previewUrl(i));');
    const served = await fetchAll(urls);
    [0, 1, 59].forEach((index, i) => {
      const file = report.fonts[index].path;
      assert.equal(served[i][0], 200, file);
      assert.equal(served[i][1], file.endsWith('.otf') ? 'font/otf' : 'font/ttf', file);
      assert.deepEqual(Buffer.from(served[i][2], 'base64'), readFileSync(file), file);
    });
  });

  test('answers 404 for another report, an index out of range, a file gone, and any other form', async () => {
    const folder = path.join(home, 'some');
    fontLibrary(folder, 10);
    const first = await load(app, folder);
    const firstUrl = await inPage(app, './bridge.js', 'return m.previewUrl(0);');
    const firstId = Number(firstUrl.split('/')[2]);
    const second = await load(app, folder);
    const id = Number((await inPage(app, './bridge.js', 'return m.previewUrl(0);')).split('/')[2]);
    assert.ok(id > firstId, `a new report id (${firstId} then ${id})`);
    assert.equal(first.report.fonts.length, 10);
    const gone = second.report.fonts[3].path;
    rmSync(gone);
    const served = await fetchAll([
      `/preview/${id}/0`,
      firstUrl,
      `/report/${firstId}/summary`,
      `/report/${firstId}/fonts/0`,
      `/preview/${id}/10`,
      `/preview/${id}/3`,
      `/preview/${id}/-1`,
      `/preview/${id}/01`,
      `/preview/${id}/x`,
      `/preview/${id}/0/`,
      `/preview/${id + 1}/0`,
      `/preview/${id}/..%2F..%2Fetc%2Fpasswd`,
      `/report/${id}/fonts/1`,
    ]);
    assert.deepEqual(
      served.map(([status]) => status),
      [200, 404, 404, 404, 404, 404, 404, 404, 404, 404, 404, 404, 404],
    );
    assert.equal(statSync(second.report.fonts[0].path).size, Buffer.from(served[0][2], 'base64').length);
    assert.equal(await inPage(app, './bridge.js', 'return m.previewUrl(-1) === null && m.previewUrl(1.5) === null;'), true);
  });
});

describe('the plain scan call', () => {
  test('still answers the whole report as one JSON text, as the command line does', async () => {
    const app = await startKernwell();
    try {
      const folder = path.join(app.home, 'plain');
      fontLibrary(folder, 20);
      const report = await app.invoke('cmd_scan_fonts', { customDir: folder });
      const cli = JSON.parse(app.cli('cmd_scan_fonts', { customDir: folder }).stdout);
      assert.equal(report.fonts.length, 20);
      assert.deepEqual(withoutDuration(report), withoutDuration(cli));
    } finally {
      await app.stop();
    }
  });
});

// The desktop shell: the window, the embedded page, the command bridge, the folder picker, local storage and
// the navigation rules, on the real program driven through WebKitWebDriver.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, renameSync, rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { cancelFolderDialog, chooseFolder, waitForWindow } from './lib/folder_dialog.mjs';
import { binary, homeEnvironment, makeHome, outDir, pageUrl, runKernwell, sourceDir, startKernwell } from './lib/kernwell.mjs';
import { descendantsOf, groupMembers, ownChildren, sleep } from './lib/processes.mjs';

const windowTitle = 'Kernwell — System Font Rescue by Brisvane';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The page files the build embeds: the lists in app/CMakeLists.txt.
function embeddedFiles() {
  const cmake = readFileSync(path.join(sourceDir, 'app/CMakeLists.txt'), 'utf8');
  const list = (name) => cmake.match(new RegExp(`set\\(${name}\\s([^)]*)\\)`))[1].trim().split(/\s+/);
  return [...list('ui_pages'), ...list('ui_modules')];
}

function projectVersion() {
  return readFileSync(path.join(sourceDir, 'CMakeLists.txt'), 'utf8').match(/project\([^)]*VERSION\s+([0-9.]+)/)[1];
}

function pngSize(file) {
  const bytes = readFileSync(file);
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'a PNG file');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), bytes: bytes.length };
}

function screenSize() {
  const line = execFileSync('xdotool', ['getdisplaygeometry'], { encoding: 'utf8' }).trim();
  const [width, height] = line.split(' ').map(Number);
  return { width, height };
}

describe('the window', () => {
  let app;
  before(async () => {
    app = await startKernwell();
  });
  after(() => app?.stop());

  test('shows index.html from the app scheme in a window with the product title', async () => {
    assert.equal(await app.driver.getCurrentUrl(), pageUrl);
    const id = await waitForWindow(windowTitle);
    assert.equal(execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8' }).trim(), windowTitle);
  });

  test('opens at 1220 × 780, centred on the screen', async () => {
    const rect = await app.driver.manage().window().getRect();
    const screen = screenSize();
    assert.deepEqual(
      { width: rect.width, height: rect.height, x: rect.x, y: rect.y },
      { width: 1220, height: 780, x: (screen.width - 1220) >> 1, y: (screen.height - 780) >> 1 },
    );
  });

  test('cannot be made smaller than 960 × 640', async () => {
    const window = app.driver.manage().window();
    try {
      await window.setRect({ width: 500, height: 400 });
      const rect = await window.getRect();
      assert.deepEqual({ width: rect.width, height: rect.height }, { width: 960, height: 640 });
      await window.setRect({ width: 1300, height: 900 });
      assert.deepEqual(await app.run('return [innerWidth, innerHeight];'), [1300, 900]);
    } finally {
      await window.setRect({ width: 1220, height: 780 });
    }
  });

  test('serves exactly the embedded page files, as they are in ui/, and 404 for anything else', async () => {
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };
    const files = embeddedFiles().map((file) => [`/${file}`, types[path.extname(file)]]);
    assert.ok(files.length >= 6 && files.some(([f]) => f === '/report_loader.js'), JSON.stringify(files));
    const version = projectVersion();
    const served = await app.driver.executeAsyncScript(
      `const [paths, done] = arguments;
       Promise.all(paths.map(async (p) => {
         const response = await fetch(p);
         const bytes = new Uint8Array(await response.arrayBuffer());
         let binary = '';
         for (const b of bytes) binary += String.fromCharCode(b);
         return { status: response.status, type: response.headers.get('content-type'), base64: btoa(binary) };
       })).then(done, (e) => done(String(e)));`,
      [...files.map(([p]) => p), '/missing.html', '/ui/index.html', '/assets/', '/report/999999/summary', '/preview/999999/0'],
    );
    assert.ok(Array.isArray(served), `fetch failed: ${served}`);
    files.forEach(([file, type], i) => {
      assert.equal(served[i].status, 200, file);
      assert.equal(served[i].type, type, file);
      let expected = readFileSync(path.join(sourceDir, 'ui', file));
      if (type !== 'image/png') expected = Buffer.from(expected.toString('utf8').replaceAll('@KERNWELL_VERSION@', version));
      assert.equal(sha256(Buffer.from(served[i].base64, 'base64')), sha256(expected), file);
    });
    assert.deepEqual(
      served.slice(files.length).map((s) => s.status),
      [404, 404, 404, 404, 404],
    );
  });

  test('writes a screenshot of the page', async () => {
    const file = await app.screenshot('shell-window');
    const png = pngSize(file);
    assert.deepEqual({ width: png.width, height: png.height }, { width: 1220, height: 780 });
    assert.ok(png.bytes > 5000, `a page with content, not a blank image (${png.bytes} bytes)`);
  });

  test('refuses navigation to another origin and opens no new window', async () => {
    await app.driver.manage().setTimeouts({ pageLoad: 3000 });
    await app.driver.get('http://127.0.0.1:9/elsewhere.html').catch(() => {});
    assert.equal(await app.driver.getCurrentUrl(), pageUrl);
    await app.run("location.href = 'data:text/html,<p>elsewhere</p>';");
    await sleep(300);
    assert.equal(await app.driver.getCurrentUrl(), pageUrl);
    assert.equal(await app.run("return window.open(location.href, '_blank') === null;"), true);
    await sleep(300);
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
  });

  test('loads nothing into frames, so no frame reaches the bridge', async () => {
    const frames = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const heard = [];
      window.addEventListener('message', (e) => heard.push(String(e.data)));
      const probe = "<script>window.webkit.messageHandlers.kernwell.postMessage({cmd:'cmd_get_defaults',args:{}})" +
        ".then(() => parent.postMessage('answered', '*'), (e) => parent.postMessage(e.message, '*'));<\\/script>";
      const sources = ['data:text/html,' + encodeURIComponent(probe), location.href, 'about:srcdoc'];
      const added = sources.map((src) => {
        const frame = document.createElement('iframe');
        if (src === 'about:srcdoc') frame.srcdoc = probe; else frame.src = src;
        document.body.appendChild(frame);
        return frame;
      });
      setTimeout(() => {
        const urls = added.map((f) => f.contentDocument?.URL ?? 'hidden');
        added.forEach((f) => f.remove());
        done({ urls, heard });
      }, 1000);`);
    assert.deepEqual(frames, { urls: ['about:blank', 'about:blank', 'about:blank'], heard: [] });
  });
});

describe('the command bridge', () => {
  let app;
  before(async () => {
    app = await startKernwell();
  });
  after(() => app?.stop());

  test('cmd_get_defaults answers an AppDefaults as the command line does', async () => {
    const { ok, text } = await app.call('cmd_get_defaults');
    assert.ok(ok, text);
    assert.deepEqual(Object.keys(JSON.parse(text)), [
      'export_for_glyphdock',
      'archive_root',
      'sorted_by_language',
      'sorted_by_family',
      'snapshots_dir',
      'latest_snapshot',
      'os_name',
    ]);
    assert.equal(JSON.parse(text).os_name, 'linux');
    assert.equal(text, app.cli('cmd_get_defaults').stdout.trimEnd());
  });

  test('failures arrive as the back end wrote them, letter for letter', async () => {
    const cases = [
      ['cmd_nope', {}],
      ['CMD_SCAN_FONTS', {}],
      ['cmd_scan_fonts', { customDir: 5 }],
      ['cmd_handle_duplicates', { paths: [], action: 'archive', archiveDir: app.home }],
      ['cmd_extract_unused', {}],
      ['cmd_undo_last', {}],
    ];
    for (const [name, args] of cases) {
      const cli = app.cli(name, args);
      assert.equal(cli.status, 1, `${name} fails on the command line too`);
      assert.deepEqual(await app.call(name, args), { ok: false, text: cli.stderr.replace(/\n$/, '') }, name);
    }
    assert.deepEqual(await app.call('cmd_nope'), { ok: false, text: 'Command cmd_nope not found' });
  });

  test('a rejection is an Error whose message is exactly the text', async () => {
    const caught = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      window.webkit.messageHandlers.kernwell.postMessage({ cmd: 'cmd_nope', args: {} })
        .then(() => done(null), (e) => done([e instanceof Error, e.message]));`);
    assert.deepEqual(caught, [true, 'Command cmd_nope not found']);
  });

  test('a malformed message is answered with an error, never left pending', async () => {
    const cases = [
      [{}, 'Invalid bridge message: cmd must be a command name'],
      [{ cmd: 7 }, 'Invalid bridge message: cmd must be a command name'],
      [{ cmd: 'cmd_get_defaults', args: [1, 2] }, 'Invalid bridge message: args must be a JSON object'],
      ['cmd_get_defaults', 'Invalid bridge message: expected a JSON object, got "cmd_get_defaults"'],
      [null, 'Invalid bridge message: expected a JSON object, got null'],
    ];
    for (const [message, error] of cases)
      assert.deepEqual(await app.post('kernwell', message), { ok: false, text: error }, JSON.stringify(message));
  });

  test('overlapping scans are all served, and a short call is not held up behind them', async () => {
    const order = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const order = [];
      const call = (label, cmd, args) => window.webkit.messageHandlers.kernwell.postMessage({ cmd, args })
        .then((text) => order.push([label, JSON.parse(text) !== null]), (e) => order.push([label, e.message]));
      const scans = [1, 2, 3, 4].map((i) => call('scan' + i, 'cmd_scan_fonts', { customDir: '/usr/share/fonts' }));
      const defaults = call('defaults', 'cmd_get_defaults', {});
      Promise.all([...scans, defaults]).then(() => done(order));`);
    assert.equal(order.length, 5);
    assert.ok(order.every(([, ok]) => ok === true), JSON.stringify(order));
    assert.equal(order[0][0], 'defaults', `answered in the order ${order.map(([l]) => l)}`);
  });
});

describe('local storage', () => {
  test('survives a restart of the program', async () => {
    let app = await startKernwell();
    try {
      await app.run("localStorage.setItem('kernwell_lang', 'de');");
      app = await app.restart();
      assert.equal(await app.run("return localStorage.getItem('kernwell_lang');"), 'de');
    } finally {
      await app.stop();
    }
  });

  test('lives under $XDG_DATA_HOME/kernwell', async () => {
    let app = await startKernwell();
    const dataDir = path.join(app.env.XDG_DATA_HOME, 'kernwell');
    const asideDir = `${dataDir}.aside`;
    try {
      await app.run("localStorage.setItem('kernwell_lang', 'fr');");
      await app.stop({ keepHome: true });
      renameSync(dataDir, asideDir);
      app = await startKernwell({ home: app.home });
      assert.equal(await app.run("return localStorage.getItem('kernwell_lang');"), null);
      await app.stop({ keepHome: true });
      rmSync(dataDir, { recursive: true, force: true });
      renameSync(asideDir, dataDir);
      app = await startKernwell({ home: app.home });
      assert.equal(await app.run("return localStorage.getItem('kernwell_lang');"), 'fr');
    } finally {
      await app.stop({ keepHome: true });
      rmSync(app.home, { recursive: true, force: true });
    }
  });
});

describe('the folder picker', () => {
  let app;
  before(async () => {
    app = await startKernwell();
  });
  after(() => app?.stop());

  test('answers the chosen folder as JSON text', async () => {
    const chosen = path.join(app.home, 'Schriften "neu"');
    mkdirSync(chosen);
    const picker = await app.openFolderPicker({ defaultPath: app.home, title: 'Pick a font folder' });
    await chooseFolder('Pick a font folder', chosen);
    const { ok, text } = await picker.reply;
    assert.ok(ok, text);
    assert.equal(JSON.parse(text), chosen);
  });

  test('starts in the given folder, or in the home folder when there is none or it is missing', async () => {
    const start = path.join(app.home, 'start');
    mkdirSync(path.join(start, 'inner'), { recursive: true });
    mkdirSync(path.join(app.home, 'inner'), { recursive: true });
    const cases = [
      [start, path.join(start, 'inner')],
      [null, path.join(app.home, 'inner')],
      [path.join(app.home, 'missing'), path.join(app.home, 'inner')],
    ];
    for (const [defaultPath, expected] of cases) {
      const title = `Start in ${defaultPath}`;
      const picker = await app.openFolderPicker({ defaultPath, title });
      // A name without a folder is taken inside the folder the chooser shows.
      await chooseFolder(title, 'inner');
      assert.deepEqual(await picker.reply, { ok: true, text: JSON.stringify(expected) }, `start ${defaultPath}`);
    }
  });

  test('answers null when cancelled', async () => {
    const picker = await app.openFolderPicker({ title: 'Cancel me' });
    await cancelFolderDialog('Cancel me');
    assert.deepEqual(await picker.reply, { ok: true, text: 'null' });
  });

  test('refuses a request whose start folder is not text', async () => {
    assert.deepEqual(await app.post('kernwellDialog', { directory: true, defaultPath: 3 }), {
      ok: false,
      text: 'Invalid folder request: defaultPath must be a string',
    });
  });
});

// A blank or unpainted window has a handful of colours; the rendered page has text and icons.
async function assertPainted(id, name) {
  const picture = path.join(outDir, name);
  mkdirSync(outDir, { recursive: true });
  let colours = 0;
  for (const deadline = Date.now() + 15000; colours < 100 && Date.now() < deadline; await sleep(250)) {
    execFileSync('import', ['-window', id, picture]);
    colours = Number(execFileSync('identify', ['-format', '%k', picture], { encoding: 'utf8' }));
  }
  assert.ok(colours >= 100, `the window shows the page (${colours} colours in ${picture})`);
  await sleep(1500);
  execFileSync('import', ['-window', id, picture]);
}

async function endProgram(program, home) {
  program.kill('SIGTERM');
  await new Promise((resolve) => (program.exitCode !== null ? resolve() : program.once('exit', resolve)));
  rmSync(home, { recursive: true, force: true });
}

describe('the program', () => {
  test('without arguments opens one centred 1220 × 780 window that shows the page', async () => {
    const home = makeHome();
    const program = spawn(binary, [], { env: homeEnvironment(home), stdio: 'ignore' });
    try {
      const id = await waitForWindow(windowTitle);
      const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' });
      const value = (key) => Number(geometry.match(new RegExp(`^${key}=(\\d+)$`, 'm'))[1]);
      const screen = screenSize();
      assert.deepEqual(
        { width: value('WIDTH'), height: value('HEIGHT'), x: value('X'), y: value('Y') },
        { width: 1220, height: 780, x: (screen.width - 1220) >> 1, y: (screen.height - 780) >> 1 },
      );
      const windows = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(program.pid), '--name', '.'], {
        encoding: 'utf8',
      });
      assert.deepEqual(windows.trim().split('\n'), [id]);
      await assertPainted(id, 'shell-plain-window.png');
    } finally {
      await endProgram(program, home);
    }
  });

  test('painting directly, shows the page with no OpenGL driver loaded, and its page process keeps OpenGL', async () => {
    const home = makeHome();
    const program = spawn(binary, [], { env: { ...homeEnvironment(home), KERNWELL_PAINTING: 'direct' }, stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    program.stderr.on('data', (chunk) => (errors += chunk));
    try {
      const id = await waitForWindow(windowTitle).catch((err) => {
        throw new Error(`${err.message}; the program ${program.exitCode === null ? 'runs' : `ended with ${program.exitCode}`}, standard error: ${errors}`);
      });
      await assertPainted(id, 'shell-direct-painting.png');
      const maps = readFileSync(`/proc/${program.pid}/maps`, 'utf8');
      const drivers = maps.split('\n').filter((line) => /libEGL_mesa|libGLX_mesa|\/dri\/|libLLVM/.test(line));
      assert.deepEqual(drivers, [], 'the window process maps no OpenGL driver');
      const web = descendantsOf(program.pid).find((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces'));
      assert.ok(web, 'the page process runs');
      const environment = readFileSync(`/proc/${web}/environ`, 'utf8').split('\0');
      assert.deepEqual(environment.filter((v) => /^(GDK_GL|__EGL_VENDOR_LIBRARY_FILENAMES)=/.test(v)), []);
    } finally {
      await endProgram(program, home);
    }
  });

  test('ends when its window is closed', async () => {
    const app = await startKernwell();
    const program = groupMembers(app.pgid).find((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'kernwell');
    assert.ok(program, 'the kernwell process runs');
    try {
      await app.driver.close();
      const deadline = Date.now() + 10000;
      while (groupMembers(app.pgid).includes(program) && Date.now() < deadline) await sleep(50);
      assert.equal(groupMembers(app.pgid).includes(program), false, 'kernwell ended with its window');
    } finally {
      await app.stop();
    }
  });
});

// The kernel logs every segfault; the program is WebKitWebDriver's child, so its exit status is out of reach.
function kernwellSegfaults() {
  return execFileSync('dmesg', { encoding: 'utf8' }).split('\n').filter((line) => /kernwell\[\d+\]: segfault/.test(line)).length;
}

describe('the program, closed while commands run', () => {
  test('ends without a crash when its window closes during scans', async () => {
    // Without the kernel log a crash at exit would go unseen: the test fails rather than skips.
    const before = kernwellSegfaults();
    for (let i = 0; i < 4; i++) {
      const app = await startKernwell();
      try {
        await app.driver.executeScript(`
          for (const customDir of ['/usr/share/fonts', null])
            window.webkit.messageHandlers.kernwell.postMessage({ cmd: 'cmd_scan_fonts', args: { customDir } });`);
        await sleep(30);
        await app.driver.close().catch(() => {});
      } finally {
        await app.stop();
      }
    }
    assert.equal(kernwellSegfaults() - before, 0, 'no kernwell thread crashed at exit');
  });
});

describe('the harness', () => {
  test('gives up on a program that never opens a session, and leaves nothing running', async () => {
    const started = Date.now();
    let failure;
    await startKernwell({ program: '/bin/true', sessionTimeoutMs: 3000 }).catch((error) => {
      failure = error;
    });
    assert.match(failure?.message ?? 'it started', /^no WebDriver session on \/bin\/true within 3000 ms/);
    assert.ok(Date.now() - started < 15000, `gave up after ${Date.now() - started} ms`);
    assert.deepEqual(ownChildren(), []);
  });
});

describe('start-up failure', () => {
  test('without a display the program says why on standard error and exits non-zero', () => {
    const cases = [
      [undefined, 'error while running Kernwell: no display to open (DISPLAY is not set)'],
      ['', 'error while running Kernwell: no display to open (DISPLAY is not set)'],
      [':4242', 'error while running Kernwell: cannot open display :4242'],
    ];
    const home = makeHome();
    try {
      for (const [display, message] of cases) {
        const env = { ...process.env, HOME: home };
        delete env.WAYLAND_DISPLAY;
        if (display === undefined) delete env.DISPLAY;
        else env.DISPLAY = display;
        const { status, stdout, stderr } = runKernwell([], { env });
        assert.notEqual(status, 0, `DISPLAY=${display}`);
        assert.equal(stdout, '');
        assert.equal(stderr, `${message}\n`);
      }
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  });
});

// Kernwell as a desktop application: one instance per user session (a second start brings the window forward and
// exits 0), the window's icon, and WM_CLASS (X11) and the toplevel's app id (Wayland) equal to the app id that the
// desktop entry names.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { waitForWindow } from './lib/folder_dialog.mjs';
import { binary, homeEnvironment, makeHome, startKernwell } from './lib/kernwell.mjs';
import { sleep } from './lib/processes.mjs';

const APP_ID = 'com.brisvane.Kernwell';
const TITLE = 'Kernwell — System Font Rescue by Brisvane';

const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
const xprop = (id, property) => execFileSync('xprop', ['-id', id, property], { encoding: 'utf8' }).trim();

function exited(child) {
  return new Promise((resolve) => (child.exitCode !== null ? resolve(child.exitCode) : child.once('exit', resolve)));
}

/** A session bus of our own, as a desktop session has: {address, stop()}. */
async function sessionBus() {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let text = '';
  for await (const chunk of daemon.stdout) {
    text += chunk;
    if (text.includes('\n')) break;
  }
  return { address: text.trim(), stop: () => daemon.kill('SIGTERM') };
}

/** The X ids of the visible windows titled TITLE that belong to process `pid`. */
function windowsOf(pid) {
  try {
    return xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', `^${TITLE}$`).split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

describe('one instance per session', () => {
  let bus;
  let home;
  let first;
  let env;
  before(async () => {
    bus = await sessionBus();
    home = makeHome();
    env = { ...homeEnvironment(home), DBUS_SESSION_BUS_ADDRESS: bus.address };
    first = spawn(binary, [], { env, stdio: 'ignore' });
    for (const deadline = Date.now() + 20000; windowsOf(first.pid).length === 0 && Date.now() < deadline; ) await sleep(100);
  });
  after(async () => {
    first?.kill('SIGTERM');
    if (first) await exited(first);
    bus?.stop();
    rmSync(home, { recursive: true, force: true });
  });

  test('a second start brings the running window forward, opens none, and exits 0', async () => {
    const [window] = windowsOf(first.pid);
    assert.ok(window, 'the first program shows its window');
    const other = spawn('xmessage', ['-title', 'another-application', 'another application'], { stdio: 'ignore' });
    try {
      const otherWindow = await waitForWindow('another-application');
      xdotool('windowfocus', '--sync', otherWindow);
      assert.equal(xdotool('getwindowfocus'), otherWindow);
      const second = spawnSync(binary, [], { env, encoding: 'utf8', timeout: 20000 });
      assert.equal(second.status, 0, second.stderr);
      let focus = '';
      for (const deadline = Date.now() + 5000; focus !== window && Date.now() < deadline; await sleep(100))
        focus = xdotool('getwindowfocus');
      assert.equal(focus, window, 'the running window has the focus');
      assert.deepEqual(windowsOf(first.pid), [window]);
      let all = [];
      try {
        all = xdotool('search', '--onlyvisible', '--name', `^${TITLE}$`).split('\n').filter(Boolean);
      } catch {
        // none
      }
      assert.deepEqual(all, [window], 'no second Kernwell window anywhere');
      assert.equal(first.exitCode, null, 'the first program still runs');
    } finally {
      other.kill('SIGTERM');
    }
  });

  test('window tests under automation do not join the running instance', async () => {
    const saved = process.env.DBUS_SESSION_BUS_ADDRESS;
    process.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
    const apps = [];
    try {
      apps.push(await startKernwell(), await startKernwell());
      for (const app of apps) assert.equal(await app.run('return location.href;'), 'kernwell://app/index.html');
      assert.equal(windowsOf(first.pid).length, 1, 'the running instance opened no window for them');
    } finally {
      if (saved === undefined) delete process.env.DBUS_SESSION_BUS_ADDRESS;
      else process.env.DBUS_SESSION_BUS_ADDRESS = saved;
      for (const app of apps) await app.stop();
    }
  });
});

describe('the window as the desktop sees it', () => {
  let app;
  before(async () => {
    app = await startKernwell();
  });
  after(() => app?.stop());

  test('carries WM_CLASS of the app id and its icon in _NET_WM_ICON', async () => {
    const window = await waitForWindow(TITLE);
    assert.equal(xprop(window, 'WM_CLASS'), `WM_CLASS(STRING) = "${APP_ID}", "${APP_ID}"`);
    const icon = xprop(window, '_NET_WM_ICON');
    assert.match(icon, /^_NET_WM_ICON\(CARDINAL\) = \s*Icon \((\d+) x \1\):/);
    assert.ok(Number(icon.match(/Icon \((\d+) x/)[1]) >= 48, icon.slice(0, 80));
  });
});

describe('the window on a Wayland desktop', () => {
  let bus;
  let home;
  let compositor;
  let env;
  before(async () => {
    bus = await sessionBus();
    home = makeHome();
    env = { ...homeEnvironment(home), DBUS_SESSION_BUS_ADDRESS: bus.address };
    delete env.DISPLAY;
    // A headless weston of our own, its socket in the test's runtime folder.
    compositor = spawn('weston', ['--backend=headless-backend.so', '--socket=kernwell-test', '--idle-time=0'], {
      env,
      stdio: 'ignore',
    });
    const socket = path.join(env.XDG_RUNTIME_DIR, 'kernwell-test');
    for (const deadline = Date.now() + 10000; !existsSync(socket) && Date.now() < deadline; ) await sleep(50);
    assert.ok(existsSync(socket), 'weston opened its socket');
  });
  after(async () => {
    compositor?.kill('SIGTERM');
    if (compositor) await exited(compositor);
    bus?.stop();
    rmSync(home, { recursive: true, force: true });
  });

  test("names its toplevel with the app id, beside the product's title", async () => {
    const program = spawn(binary, [], {
      env: { ...env, WAYLAND_DISPLAY: 'kernwell-test', GDK_BACKEND: 'wayland', WAYLAND_DEBUG: 'client' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let log = '';
    program.stderr.on('data', (chunk) => (log += chunk));
    const named = /xdg_toplevel@(\d+)\.set_app_id\("([^"]*)"\)/;
    try {
      for (const deadline = Date.now() + 20000; !named.test(log) && program.exitCode === null && Date.now() < deadline; )
        await sleep(100);
      const [, toplevel, appId] = named.exec(log) ?? [];
      assert.equal(appId, APP_ID, log.slice(-2000));
      assert.ok(log.includes(`xdg_toplevel@${toplevel}.set_title("${TITLE}")`), 'the same toplevel is the main window');
      assert.equal(program.exitCode, null, 'the program still runs');
    } finally {
      program.kill('SIGTERM');
      await exited(program);
    }
  });
});

// Drives GTK's own folder chooser (there is no desktop portal under Xvfb) with xdotool.
import { execFileSync, spawn } from 'node:child_process';
import { sleep } from './processes.mjs';

// Time for GTK to list the typed folder and insert its completion.
const COMPLETION_SETTLE_MS = 800;

function xdotool(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
}

function titlePattern(title) {
  return `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
}

/** The X id of the last visible window titled exactly `title`, or null. */
function visibleWindow(title) {
  try {
    const ids = xdotool('search', '--onlyvisible', '--name', titlePattern(title)).split('\n').filter(Boolean);
    return ids.length > 0 ? ids[ids.length - 1] : null;
  } catch {
    return null; // xdotool exits 1 while nothing matches
  }
}

/**
 * Waits until a window titled exactly `title` is shown and returns its X id. It waits for the X server's own
 * events (a window mapped on the root window, a property changed), not for a fixed time: a first chooser on a
 * fresh machine may take long to build. `timeoutMs` only ends the wait for a window that never comes.
 */
export function waitForWindow(title, timeoutMs = 120000) {
  return new Promise((resolve, reject) => {
    // Line-buffered, so that each event arrives as it happens.
    const events = spawn('stdbuf', ['-oL', 'xev', '-root', '-event', 'substructure', '-event', 'property'], {
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    let listening = false;
    let done = false;
    const finish = (error, id) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      clearInterval(poll);
      events.kill();
      error ? reject(error) : resolve(id);
    };
    const timer = setTimeout(
      () => finish(new Error(`no window titled "${title}" appeared within ${timeoutMs} ms`)),
      timeoutMs,
    );
    // A window may take its title after it is mapped, which the root window hears nothing of: it is looked
    // for again now and then as well.
    const poll = setInterval(() => {
      if (!listening || done) return;
      const id = visibleWindow(title);
      if (id) finish(null, id);
    }, 250);
    events.on('error', (error) => finish(error));
    events.on('exit', () => finish(new Error(`xev ended while waiting for "${title}"`)));
    let pending = '';
    events.stdout.setEncoding('utf8');
    events.stdout.on('data', (chunk) => {
      pending += chunk;
      const lines = pending.split('\n');
      pending = lines.pop();
      // The marker property shows that xev listens: a window mapped from then on is an event, one mapped
      // before is found by the first look.
      if (!listening && lines.some((line) => line.includes(SYNC_ATOM))) listening = true;
      if (!listening) return;
      const id = visibleWindow(title);
      if (id) finish(null, id);
    });
    const mark = () => {
      if (done || listening) return;
      execFileSync('xprop', ['-root', '-f', SYNC_ATOM, '8s', '-set', SYNC_ATOM, String(Date.now())]);
      setTimeout(mark, 200); // until xev has selected the root window's events
    };
    mark();
  });
}

const SYNC_ATOM = '_KERNWELL_TEST_LISTENING';

/** True while a window titled exactly `title` is visible. */
export function windowShown(title) {
  return visibleWindow(title) !== null;
}

/** Waits up to `timeoutMs` for the window titled `title` to close; true when it did. */
export async function windowClosed(title, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  while (windowShown(title)) {
    if (Date.now() > deadline) return false;
    await sleep(100);
  }
  return true;
}

/**
 * Types `folder` into the chooser titled `title` and accepts it. GTK completes a typed folder inline with its
 * only sub-folder (as selected text), and Return would then take that sub-folder: the completion is let
 * settle and deleted first. A chooser that does not accept the folder is cancelled (so the page's call still
 * ends) and the call throws.
 */
export async function chooseFolder(title, folder) {
  const id = await waitForWindow(title);
  xdotool('windowfocus', '--sync', id);
  await sleep(300);
  xdotool('key', '--clearmodifiers', 'ctrl+l');
  await sleep(200);
  xdotool('type', '--delay', '5', `${folder.replace(/\/+$/, '')}/`);
  await sleep(COMPLETION_SETTLE_MS);
  xdotool('key', 'Delete');
  await sleep(200);
  xdotool('key', 'Return');
  if (await windowClosed(title)) return;
  xdotool('windowfocus', '--sync', id);
  xdotool('key', 'Escape');
  throw new Error(`the chooser "${title}" did not accept ${folder}`);
}

/** Closes the chooser titled `title` without choosing. */
export async function cancelFolderDialog(title) {
  const id = await waitForWindow(title);
  xdotool('windowfocus', '--sync', id);
  await sleep(300);
  xdotool('key', 'Escape');
}

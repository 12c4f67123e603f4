// Drives GTK's own folder chooser (there is no desktop portal under Xvfb) with xdotool.
import { execFileSync } from 'node:child_process';
import { sleep } from './processes.mjs';

// Time for GTK to list the typed folder and insert its completion.
const COMPLETION_SETTLE_MS = 800;

function xdotool(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
}

/** Waits until a window titled exactly `title` is shown and returns its X id. */
export async function waitForWindow(title, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
  while (Date.now() < deadline) {
    try {
      const ids = xdotool('search', '--onlyvisible', '--name', pattern).split('\n').filter(Boolean);
      if (ids.length > 0) return ids[ids.length - 1];
    } catch {
      // xdotool exits 1 while nothing matches
    }
    await sleep(100);
  }
  throw new Error(`no window titled "${title}" appeared within ${timeoutMs} ms`);
}

/** True while a window titled exactly `title` is visible. */
export function windowShown(title) {
  try {
    const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`;
    return xdotool('search', '--onlyvisible', '--name', pattern).length > 0;
  } catch {
    return false;
  }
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

// The installed program: `cmake --install` into a temporary prefix, the tree then moved elsewhere, and the window
// of that copy, found by the executable in its prefix's lib folder, driven through WebKitWebDriver.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { waitForWindow } from './lib/folder_dialog.mjs';
import { binary, pageUrl, startKernwell } from './lib/kernwell.mjs';

const appId = 'com.brisvane.Kernwell';
const windowTitle = 'Kernwell — System Font Rescue by Brisvane';
const buildDir = path.dirname(path.dirname(binary));

describe('the installed tree, moved after installing', () => {
  let prefix;
  let app;
  before(async () => {
    const installed = mkdtempSync(path.join(tmpdir(), 'kernwell-prefix-'));
    execFileSync('cmake', ['--install', buildDir, '--prefix', installed], { stdio: 'ignore' });
    prefix = `${installed}.moved`;
    renameSync(installed, prefix);
    assert.ok(!existsSync(path.join(prefix, 'bin/kernwell-window.so')), 'the module lies in the lib folder only');
    app = await startKernwell({ program: path.join(prefix, 'bin/kernwell') });
  });
  after(async () => {
    await app?.stop();
    if (prefix) rmSync(prefix, { recursive: true, force: true });
  });

  test('opens its window with the page, and the bridge answers', async () => {
    await app.waitForPage();
    assert.equal(await app.driver.getCurrentUrl(), pageUrl);
    const defaults = await app.invoke('cmd_get_defaults');
    assert.equal(defaults.os_name, 'linux');
    assert.ok(defaults.export_for_glyphdock.startsWith(app.home), defaults.export_for_glyphdock);
  });

  test('its window class is the app id that the installed desktop entry names', async () => {
    const id = await waitForWindow(windowTitle);
    const wmClass = execFileSync('xprop', ['-id', id, 'WM_CLASS'], { encoding: 'utf8' });
    const desktop = readFileSync(path.join(prefix, `share/applications/${appId}.desktop`), 'utf8');
    const startupClass = /^StartupWMClass=(.*)$/m.exec(desktop)?.[1];
    assert.equal(startupClass, appId);
    assert.match(wmClass, new RegExp(`"${startupClass.replaceAll('.', '\\.')}"`), wmClass);
  });
});

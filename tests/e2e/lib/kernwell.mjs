// The window-test harness: the real kernwell, started by WebKitWebDriver with --automation under the
// current DISPLAY, with a HOME and XDG folders of its own.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder } from 'selenium-webdriver';
import { endGroup, freePort, groupEnded, sleep, trackGroup, withTimeout } from './processes.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '../../..');
export const outDir = path.resolve(here, '../out');
export const binary = path.resolve(process.env.KERNWELL_BINARY || path.join(sourceDir, 'build/app/kernwell'));
export const driverBinary = process.env.WEBKIT_WEBDRIVER || '/usr/bin/WebKitWebDriver';
export const pageUrl = 'kernwell://app/index.html';

/** A fresh temporary HOME with its XDG folders; the same layout `startKernwell` uses. */
export function makeHome() {
  return mkdtempSync(path.join(tmpdir(), 'kernwell-e2e-'));
}

/** The environment the program runs with: HOME and every XDG_*_HOME inside `home`. */
export function homeEnvironment(home) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local/share'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_STATE_HOME: path.join(home, '.local/state'),
    XDG_RUNTIME_DIR: path.join(home, '.run'),
    // Xvfb has no GPU: WebKit's GPU painting then runs on Mesa's software GL, whose worker crashed the page
    // once in several runs; the CPU painter draws the same page.
    WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1',
    // Painting without compositing leaves WebDriver waiting for ever, now and then, on a frame it asked for
    // (a screenshot, a click on a select's option): tests keep WebKit's compositing unless told otherwise.
    KERNWELL_PAINTING: process.env.KERNWELL_PAINTING ?? 'composited',
  };
  for (const key of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME'])
    mkdirSync(env[key], { recursive: true });
  mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true, mode: 0o700 });
  return env;
}

/** Runs `kernwell ...args` as a process; with `home`, under that HOME. Returns {status, stdout, stderr}. */
export function runKernwell(args, { home, env, timeoutMs = 120000 } = {}) {
  const result = spawnSync(binary, args, {
    env: env ?? (home ? homeEnvironment(home) : process.env),
    encoding: 'utf8',
    timeout: timeoutMs,
    maxBuffer: 256 * 1024 * 1024,
  });
  if (result.error) throw result.error;
  return { status: result.status, stdout: result.stdout, stderr: result.stderr };
}

async function waitForDriver(url, driver, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with status ${driver.exitCode}`);
    try {
      const response = await fetch(`${url}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  throw new Error(`WebKitWebDriver did not listen on ${url} within ${timeoutMs} ms`);
}

// Runs in the page: posts one message to a bridge handler and reports {ok, text} through the callback.
const postScript = `
  const [handler, message, done] = arguments;
  window.webkit.messageHandlers[handler].postMessage(message)
    .then((text) => done({ ok: true, text }), (error) => done({ ok: false, text: error.message }));`;

class Kernwell {
  constructor({ home, ownsHome, driver, session, pgid, log }) {
    this.home = home;
    this.ownsHome = ownsHome;
    this.driver = session;
    this.driverProcess = driver;
    this.pgid = pgid;
    this.log = log;
    this.stopped = false;
  }

  /** What WebKitWebDriver and the program wrote on their output, the last 20000 characters. */
  get driverLog() {
    return this.log.text;
  }

  /** The environment of the running program (its HOME and XDG folders). */
  get env() {
    return homeEnvironment(this.home);
  }

  /** Posts `message` to the bridge handler `handler` ("kernwell" or "kernwellDialog"): {ok, text}. */
  post(handler, message) {
    return this.driver.executeAsyncScript(postScript, handler, message);
  }

  /** One command through the bridge: {ok, text}, text being the compact JSON result or the error text. */
  call(name, args = {}) {
    return this.post('kernwell', { cmd: name, args });
  }

  /** One command through the bridge: the parsed result, or a rejection whose message is the error text. */
  async invoke(name, args = {}) {
    const { ok, text } = await this.call(name, args);
    if (!ok) throw new Error(text);
    return JSON.parse(text);
  }

  /** The same command run by `kernwell invoke` under this program's HOME: {status, stdout, stderr}. */
  cli(name, args = {}) {
    return runKernwell(['invoke', name, JSON.stringify(args)], { home: this.home });
  }

  /**
   * Opens the folder picker without waiting for it; `await picker.reply` gives {ok, text}, text being the
   * chosen folder as JSON ("\"/path\"") or "null" when cancelled.
   */
  async openFolderPicker({ defaultPath = null, title = null } = {}) {
    await this.driver.executeScript(
      `window.__kernwellPick = window.webkit.messageHandlers.kernwellDialog.postMessage(arguments[0])
         .then((text) => ({ ok: true, text }), (error) => ({ ok: false, text: error.message }));`,
      { directory: true, defaultPath, title },
    );
    const reply = this.driver.executeAsyncScript('window.__kernwellPick.then(arguments[arguments.length - 1]);');
    return { reply };
  }

  /** Runs `script` in the page and returns its value. */
  run(script, ...args) {
    return this.driver.executeScript(script, ...args);
  }

  /** Writes a PNG of the window's page to tests/e2e/out/NAME.png and returns its path. */
  async screenshot(name) {
    mkdirSync(outDir, { recursive: true });
    const file = path.join(outDir, `${name}.png`);
    writeFileSync(file, Buffer.from(await this.driver.takeScreenshot(), 'base64'));
    return file;
  }

  /** Waits until the page has loaded from the app scheme. */
  async waitForPage(timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      const [href, readyState] = await this.driver.executeScript('return [location.href, document.readyState];');
      if (href === pageUrl && readyState === 'complete') return;
      await sleep(50);
    }
    throw new Error(`the page ${pageUrl} did not load within ${timeoutMs} ms`);
  }

  /** Ends this program and starts it again on the same HOME (so local storage and snapshots stay). */
  async restart(options = {}) {
    await this.stop({ keepHome: true });
    const next = await startKernwell({ ...options, home: this.home });
    next.ownsHome = this.ownsHome;
    return next;
  }

  /** Ends the session, the driver and the program; removes the HOME made for it unless `keepHome`. */
  async stop({ keepHome = false } = {}) {
    if (this.stopped) return;
    this.stopped = true;
    try {
      await withTimeout(this.driver.quit(), 10000, 'session quit timed out');
    } catch {
      // the group is ended below whatever the session says
    }
    // The program ends by itself once its window is closed; waiting lets it finish writing local storage.
    await groupEnded(this.pgid, 10000, [this.driverProcess.pid]);
    await endGroup(this.pgid);
    if (this.ownsHome && !keepHome) rmSync(this.home, { recursive: true, force: true });
  }
}

/**
 * Starts WebKitWebDriver and a session on the real kernwell (`KERNWELL_BINARY`, default build/app/kernwell),
 * which shows the page. Options: `home` (default: a fresh temporary folder, removed by stop()),
 * `sessionTimeoutMs` (a program that never answers makes session creation hang), `scriptTimeoutMs`,
 * `program` (another executable in place of KERNWELL_BINARY).
 */
export async function startKernwell({
  home,
  sessionTimeoutMs = 30000,
  scriptTimeoutMs = 120000,
  program = binary,
} = {}) {
  if (!process.env.DISPLAY) throw new Error('no DISPLAY: run the window tests under Xvfb (scripts/test does)');
  if (!existsSync(program)) throw new Error(`no kernwell binary at ${program}: build it or set KERNWELL_BINARY`);
  const ownsHome = home === undefined;
  home ??= makeHome();
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const driver = spawn(driverBinary, [`--port=${port}`], {
    env: homeEnvironment(home),
    detached: true,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const log = { text: '' };
  const keepLog = (chunk) => {
    log.text = (log.text + chunk).slice(-20000);
  };
  driver.stdout.on('data', keepLog);
  driver.stderr.on('data', keepLog);
  const pgid = driver.pid;
  trackGroup(pgid);
  try {
    await waitForDriver(url, driver, 10000);
    const session = new Builder()
      .usingServer(url)
      .withCapabilities({
        browserName: 'Kernwell',
        'webkitgtk:browserOptions': { binary: program, args: ['--automation'] },
      })
      .build();
    // On a time-out the driver is ended, and the pending request's later failure is expected.
    const ready = session.getSession();
    ready.catch(() => {});
    session.catch(() => {});
    await withTimeout(
      ready,
      sessionTimeoutMs,
      `no WebDriver session on ${program} within ${sessionTimeoutMs} ms`,
    );
    await session.manage().setTimeouts({ script: scriptTimeoutMs, pageLoad: 30000 });
    const app = new Kernwell({ home, ownsHome, driver, session, pgid, log });
    await app.waitForPage();
    return app;
  } catch (error) {
    await endGroup(pgid);
    if (ownsHome) rmSync(home, { recursive: true, force: true });
    error.message += log.text ? `\nWebKitWebDriver said:\n${log.text}` : '';
    throw error;
  }
}

// The page's own font configuration in the real window, with a few thousand fonts installed in the user's font
// folder: the web process sees only the faces of the page's text, and the programs the window starts (fc-cache,
// xdg-open) see the user's own configuration, as the user set it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  chmodSync, existsSync, linkSync, mkdirSync, readFileSync, readdirSync, realpathSync, rmSync, writeFileSync,
} from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { homeEnvironment, makeHome, startKernwell } from './lib/kernwell.mjs';
import { descendantsOf } from './lib/processes.mjs';

// The installed library: the fonts of a Debian package, twice over (3,080 files), each a copy of a font in
// /usr/share/fonts. Where a copy ties with a face the page uses, fontconfig may rightly choose the copy.
const LIBRARY_PACKAGES = ['fonts-noto-extra'];
const SYSTEM_COPY = '/usr/share/fonts/truetype/noto';
const COPIES = ['first', 'second'];

function packageFonts(names) {
  const listed = execFileSync('dpkg', ['-L', ...names], { encoding: 'utf8' }).split('\n');
  return listed.filter((file) => /\.(ttf|otf)$/i.test(file));
}

// Every font file fontconfig lists under `env`.
function listedFiles(env) {
  const text = execFileSync('fc-list', ['-f', '%{file}\n'], { env, encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  return text.split('\n').filter(Boolean);
}

function environmentOf(pid) {
  const entries = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').filter(Boolean);
  return Object.fromEntries(entries.map((entry) => [entry.slice(0, entry.indexOf('=')), entry.slice(entry.indexOf('=') + 1)]));
}

function webProcess(app) {
  const pid = descendantsOf(app.pgid).find((id) => readFileSync(`/proc/${id}/comm`, 'utf8').startsWith('WebKitWebProces'));
  assert.ok(pid, 'a web process runs');
  return pid;
}

// Each stand-in logs its name, the FONTCONFIG_FILE it got, and how many fonts of the library fontconfig shows it.
function standIn(bin, name, log, library) {
  const file = path.join(bin, name);
  writeFileSync(
    file,
    `#!/bin/sh\nseen=$(fc-list -f '%{file}\\n' | grep -c '^${library}/')\n` +
      `printf '%s|%s|%s\\n' '${name}' "\${FONTCONFIG_FILE-unset}" "$seen" >> '${log}'\n`,
  );
  chmodSync(file, 0o755);
}

describe("the page's fonts with a library installed in the user's font folder", () => {
  let app;
  let home;
  let library;
  let log;
  let savedPath;
  let fontCount = 0;
  let firstConfig;

  const pageRoot = () => path.join(home, '.cache/kernwell/page-fonts');
  const pageFolders = () =>
    readdirSync(pageRoot()).filter((name) => !name.includes('.part-') && existsSync(path.join(pageRoot(), name, 'fonts.conf')));

  const started = () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);

  before(async () => {
    home = makeHome();
    library = path.join(home, '.local/share/fonts');
    for (const copy of COPIES) {
      for (const font of packageFonts(LIBRARY_PACKAGES)) {
        const target = path.join(library, copy, path.basename(path.dirname(font)), path.basename(font));
        mkdirSync(path.dirname(target), { recursive: true });
        linkSync(font, target);
        fontCount += 1;
      }
    }
    // As on a desktop: fontconfig's caches of the user's fonts are built before the program starts.
    execFileSync('fc-cache', [], { env: homeEnvironment(home) });
    const bin = path.join(home, 'bin');
    mkdirSync(bin);
    log = path.join(home, 'started.log');
    for (const name of ['fc-cache', 'xdg-open']) standIn(bin, name, log, library);
    savedPath = process.env.PATH;
    process.env.PATH = `${bin}:${savedPath}`;
    app = await startKernwell({ home });
    firstConfig = environmentOf(webProcess(app)).FONTCONFIG_FILE;
    // The first start draws with the system's fonts while the page's faces are chosen; the next start has them.
    const deadline = Date.now() + 60000;
    while (pageFolders().length === 0 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 200));
    app = await app.restart();
  });

  after(async () => {
    await app?.stop();
    process.env.PATH = savedPath;
    rmSync(home, { recursive: true, force: true });
  });

  test('the first start draws with the system fonts, none of the installed library', async () => {
    assert.equal(firstConfig, path.join(pageRoot(), 'first-start.conf'));
    const files = listedFiles({ ...app.env, FONTCONFIG_FILE: firstConfig });
    assert.ok(files.length > 0, 'the system fonts');
    assert.deepEqual(files.filter((file) => file.startsWith(`${home}/`)), []);
  });

  test("the web process's configuration holds the page's faces and none of the installed library", async () => {
    assert.ok(fontCount > 3000, `${fontCount} fonts installed`);
    const usersOwn = listedFiles(app.env).filter((file) => file.startsWith(`${library}/`));
    assert.equal(usersOwn.length, fontCount, "the user's configuration sees the library");

    const web = webProcess(app);
    const config = environmentOf(web).FONTCONFIG_FILE;
    assert.ok(config?.startsWith(path.join(home, '.cache/kernwell/')), `the web process's FONTCONFIG_FILE: ${config}`);
    const env = { ...app.env, FONTCONFIG_FILE: config };
    const faces = listedFiles(env);
    assert.ok(faces.length > 0 && faces.length < 400, `${faces.length} faces`);
    const faceFolder = path.join(path.dirname(config), 'faces');
    const fromLibrary = [];
    for (const face of faces) {
      assert.ok(face.startsWith(`${faceFolder}/`), `${face} is one of the page's faces`);
      const file = realpathSync(face);
      if (file.startsWith(`${library}/`)) fromLibrary.push(file);
    }
    // Only copies of the page's own faces come from the library, never the library as such.
    assert.ok(fromLibrary.length < 60, `${fromLibrary.length} faces from the library`);
    for (const file of fromLibrary) {
      assert.ok(existsSync(path.join(SYSTEM_COPY, path.basename(file))), `${file} is a copy of a page face`);
    }
    const mapped = readFileSync(`/proc/${web}/maps`, 'utf8').split('\n').map((line) => line.split(/\s+/)[5])
      .filter((file) => file?.startsWith(`${library}/`));
    assert.ok(mapped.every((file) => fromLibrary.includes(file)), `the web process opens only page faces: ${mapped}`);

    // The page's scripts, monospace and emoji each have a face of their own.
    for (const query of [':lang=ar', ':lang=fa', ':lang=ur', ':lang=hi', ':lang=ru', ':lang=ja', ':lang=zh-cn', ':lang=ko',
      ':spacing=mono', ':color=true']) {
      const found = execFileSync('fc-list', [query, 'file'], { env, encoding: 'utf8' }).trim();
      assert.ok(found, `a face for ${query}`);
    }
  });

  test('the programs the window starts see the user font configuration', async () => {
    const folder = path.join(home, 'shown');
    await app.invoke('cmd_open_folder', { path: folder });
    const moved = path.join(library, COPIES[1], 'noto', path.basename(packageFonts(LIBRARY_PACKAGES)[0]));
    const result = await app.invoke('cmd_extract_unused', {
      paths: [moved],
      destinationDir: path.join(home, 'export'),
      mode: 'move',
      organizeBy: 'family',
    });
    assert.equal(result.processed_count, 1, JSON.stringify(result));
    const deadline = Date.now() + 10000;
    while (started().length < 2 && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 100));
    const lines = started().map((line) => line.split('|'));
    assert.deepEqual(lines.map(([name]) => name).sort(), ['fc-cache', 'xdg-open']);
    for (const [name, fontconfigFile, seen] of lines) {
      assert.equal(fontconfigFile, 'unset', `${name} gets no FONTCONFIG_FILE of the window's`);
      assert.ok(Number(seen) >= fontCount - 1, `${name} sees the library: ${seen} fonts`);
    }
  });

  test("a FONTCONFIG_FILE of the user's own reaches the programs the window starts unchanged", async () => {
    const own = path.join(home, 'own-fonts.conf');
    writeFileSync(own, '<?xml version="1.0"?>\n<fontconfig><include>/etc/fonts/fonts.conf</include></fontconfig>\n');
    const saved = process.env.FONTCONFIG_FILE;
    process.env.FONTCONFIG_FILE = own;
    try {
      app = await app.restart();
      const config = environmentOf(webProcess(app)).FONTCONFIG_FILE;
      assert.ok(config.startsWith(path.join(home, '.cache/kernwell/')), 'the web process has a page configuration');
      const before = started().length;
      await app.invoke('cmd_open_folder', { path: path.join(home, 'shown') });
      let deadline = Date.now() + 10000;
      while (started().length === before && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 100));
      const [name, fontconfigFile] = started()[before].split('|');
      assert.equal(name, 'xdg-open');
      assert.equal(fontconfigFile, own);

      // The changed configuration makes the page's faces again, from the user's configuration, for the next start.
      const madeFromOwn = () =>
        pageFolders().some((folder) => readFileSync(path.join(pageRoot(), folder, 'fonts.conf'), 'utf8').includes(`>${own}</include>`));
      deadline = Date.now() + 60000;
      while (!madeFromOwn() && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 200));
      assert.ok(madeFromOwn(), 'a configuration made from the user configuration');
      app = await app.restart();
      assert.match(readFileSync(environmentOf(webProcess(app)).FONTCONFIG_FILE, 'utf8'), new RegExp(`>${own}</include>`));
    } finally {
      if (saved === undefined) delete process.env.FONTCONFIG_FILE;
      else process.env.FONTCONFIG_FILE = saved;
    }
  });
});

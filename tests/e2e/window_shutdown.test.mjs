// Closing the window while an operation runs: the operation finishes the file in hand and records what it did,
// and the program then ends by itself, without a crash. Closing it during a scan cancels the scan.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, linkSync, mkdirSync, readFileSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { startKernwell } from './lib/kernwell.mjs';
import { groupMembers, sleep } from './lib/processes.mjs';
import { waitForIdle } from './page_steps.mjs';
import { debianFonts } from './page_fonts.mjs';

const sha256 = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

function kernwellSegfaults() {
  return execFileSync('dmesg', { encoding: 'utf8' }).split('\n').filter((line) => /kernwell\[\d+\]: segfault/.test(line)).length;
}

describe('the program, closed while an operation runs', () => {
  test('lets the move finish its file in hand, keeps the record of what moved, and ends by itself', async () => {
    // Without the kernel log a crash at exit would go unseen: the test fails rather than skips.
    const segfaultsBefore = kernwellSegfaults();
    const app = await startKernwell();
    try {
      await waitForIdle(app);
      const library = path.join(app.home, 'library');
      mkdirSync(library);
      // Hard links: a move deletes only the link, never Debian's own file; names are unique, content repeats.
      const fonts = debianFonts();
      const sources = new Map();
      for (let i = 0; i < 3000; i++) {
        const source = fonts[i % fonts.length];
        const name = `f${String(i).padStart(4, '0')}${path.extname(source)}`;
        linkSync(source, path.join(library, name));
        sources.set(name, source);
      }
      const destination = path.join(app.home, 'moved');
      const paths = [...sources.keys()].map((name) => path.join(library, name));
      const program = groupMembers(app.pgid).find((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'kernwell');
      assert.ok(program, 'the kernwell process runs');
      // Start the move, and close the window as soon as the first file is done.
      await app.driver.executeAsyncScript(
        `const [paths, destinationDir, done] = arguments;
         window.addEventListener('kernwell:progress', (e) => {
           if (e.detail.command === 'cmd_extract_unused' && e.detail.done > 0) done();
         });
         window.webkit.messageHandlers.kernwell.postMessage({ cmd: 'cmd_extract_unused',
           args: { paths, destinationDir, mode: 'move', organizeBy: 'flat' } });`,
        paths,
        destination,
      );
      await app.driver.close();
      const deadline = Date.now() + 60000;
      while (groupMembers(app.pgid).includes(program) && Date.now() < deadline) await sleep(100);
      assert.equal(groupMembers(app.pgid).includes(program), false, 'kernwell ended by itself after its window closed');

      const left = readdirSync(library);
      const moved = [];
      const walk = (dir) => {
        for (const entry of readdirSync(dir, { withFileTypes: true })) {
          const full = path.join(dir, entry.name);
          if (entry.isDirectory()) walk(full);
          else moved.push(full);
        }
      };
      if (existsSync(destination)) walk(destination);
      assert.ok(moved.length > 0, 'some files moved before the stop');
      assert.ok(left.length > 0, `the move stopped early (${moved.length} moved)`);
      assert.equal(left.length + moved.length, 3000, 'every font is in one place or the other, none twice, none lost');
      for (const file of moved) {
        const name = path.basename(file);
        assert.ok(sources.has(name), `moved under its own name: ${file}`);
        assert.equal(sha256(file), sha256(sources.get(name)), `moved whole: ${file}`);
      }
      const snapshots = path.join(app.home, 'Documents', 'Kernwell_Backups', 'snapshots');
      const home = existsSync(snapshots) ? snapshots : path.join(app.home, 'Kernwell_Backups', 'snapshots');
      const records = readdirSync(home).filter((f) => f.endsWith('.json'));
      assert.equal(records.length, 1, `one snapshot in ${home}: ${readdirSync(home)}`);
      const snapshot = JSON.parse(readFileSync(path.join(home, records[0]), 'utf8'));
      assert.deepEqual(
        snapshot.entries.map((e) => path.basename(e.original_path)).sort(),
        moved.map((f) => path.basename(f)).sort(),
        'the snapshot lists exactly the files that moved',
      );
    } finally {
      await app.stop();
    }
    assert.equal(kernwellSegfaults() - segfaultsBefore, 0, 'no kernwell thread crashed at exit');
  });
});

// Bytes the process has read through read() and its kin so far (all its threads), or null once it has gone.
function bytesRead(pid) {
  try {
    return Number(/^rchar: (\d+)$/m.exec(readFileSync(`/proc/${pid}/io`, 'utf8'))[1]);
  } catch {
    return null;
  }
}

describe('the program, closed while a scan runs', () => {
  test('cancels the scan and ends by itself long before the scan could have read every font', async () => {
    const segfaultsBefore = kernwellSegfaults();
    const app = await startKernwell();
    try {
      await waitForIdle(app);
      // Hard links: many gigabytes to read, none of them stored twice.
      const library = path.join(app.home, 'library');
      mkdirSync(library);
      const fonts = debianFonts();
      let total = 0;
      for (let i = 0; total < 16e9; i++) {
        const source = fonts[i % fonts.length];
        linkSync(source, path.join(library, `f${i}${path.extname(source)}`));
        total += statSync(source).size;
      }
      const program = groupMembers(app.pgid).find((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'kernwell');
      assert.ok(program, 'the kernwell process runs');
      const before = bytesRead(program);
      assert.ok(before !== null, 'the read count of the process can be seen');
      await app.driver.executeAsyncScript(
        `const [customDir, done] = arguments;
         window.addEventListener('kernwell:progress', (e) => {
           if (e.detail.command === 'cmd_scan_fonts' && e.detail.phase === 'inspecting' && e.detail.done > 0) done();
         });
         window.webkit.messageHandlers.kernwell.postMessage({ cmd: 'cmd_scan_fonts', args: { customDir } });`,
        library,
      );
      // Watched from before the close, which returns only once the program is gone: a scan left running
      // would read all of `total` first.
      let last = before;
      let watching = true;
      const watcher = (async () => {
        for (; watching; await sleep(5)) last = Math.max(last, bytesRead(program) ?? last);
      })();
      await app.driver.close();
      const deadline = Date.now() + 120000;
      while (groupMembers(app.pgid).includes(program) && Date.now() < deadline) await sleep(50);
      watching = false;
      await watcher;
      assert.equal(groupMembers(app.pgid).includes(program), false, 'kernwell ended by itself after its window closed');
      assert.ok(last - before < total / 2, `read ${last - before} of ${total} bytes after the scan began`);
    } finally {
      await app.stop();
    }
    assert.equal(kernwellSegfaults() - segfaultsBefore, 0, 'no kernwell thread crashed at exit');
  });
});

// The health report view against the real program: numbers, arcs, texts, escaping, the modal frame.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, describe, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { startKernwell } from "./lib/kernwell.mjs";
import { sleep } from "./lib/processes.mjs";
import { HTML_FAMILY, mixedFontFolder } from "./page_fonts.mjs";
import { clearOverlays, click, inPage, modalShown, scanFolderByClick, text, waitForIdle, waitForToast } from "./page_steps.mjs";
import { VERSION } from "./lib/version.mjs";

const C = 289.03;

// What the ring must show for a report: [dash pattern, dash offset] of the four arcs in drawing order.
function expectedArcs(report) {
  const total = Math.max(1, report.total_fonts);
  const lengths = [
    report.protected_count,
    Math.max(0, report.extractable_count - report.duplicate_extra_count),
    report.duplicate_extra_count,
    report.corrupted_count,
  ].map((count) => (count / total) * C);
  let start = 0;
  return lengths.map((length) => {
    const arc = [`${length.toFixed(1)} ${(C - length).toFixed(1)}`, (-start).toFixed(1)];
    start += length;
    return arc;
  });
}

function shownReport(app) {
  return app.run(`
    const txt = (id) => document.getElementById(id).textContent;
    return {
      total: txt('statTotal'), label: txt('statTotalLabel'),
      counts: ['cntProtected', 'cntExtractable', 'cntDuplicates', 'cntCorrupted'].map(txt),
      pill: txt('whitelistPillText'), meta: txt('scanMetaText'),
      headline: document.getElementById('heroHeadline').innerHTML,
      badges: ['badgeExtractable', 'badgeDuplicates', 'badgeCorrupted', 'badgeLanguages'].map(txt),
      previews: ['previewDuplicates', 'previewCorrupted', 'previewLanguages'].map(txt),
      arcs: ['ringProtected', 'ringUnused', 'ringDup', 'ringCorrupt'].map((id) => {
        const c = document.getElementById(id);
        return [c.getAttribute('stroke-dasharray'), c.getAttribute('stroke-dashoffset')];
      }),
    };`);
}

function expectedCounts(report) {
  return [report.protected_count, report.extractable_count, report.duplicate_extra_count, report.corrupted_count].map(
    String,
  );
}

function cliReport(app, customDir) {
  const { status, stdout, stderr } = app.cli("cmd_scan_fonts", { customDir });
  assert.equal(status, 0, stderr);
  return JSON.parse(stdout);
}

describe("health report view", () => {
  let app;
  let root;

  before(async () => {
    root = mkdtempSync(join(tmpdir(), "kernwell-page-"));
    app = await startKernwell();
  });

  // A failed step must not leave its dialog or toast over the next test's buttons.
  afterEach(() => app && clearOverlays(app));

  after(async () => {
    await app?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  test("start-up scans the system fonts by itself and shows the numbers kernwell invoke gives", async () => {
    await waitForIdle(app);
    const report = cliReport(app, null);
    const shown = await shownReport(app);
    assert.equal(shown.total, String(report.total_fonts));
    assert.ok(report.total_fonts > 100, "the Debian fonts are installed");
    assert.deepEqual(shown.counts, expectedCounts(report));
    assert.equal(shown.label, "OS FONTS");
    assert.match(shown.meta, /^Scanned in \d+\.\d\ds • System Fonts$/);
    assert.equal(shown.pill, `OS & Adobe Whitelist Locked • ${report.protected_count} Protected`);
    assert.deepEqual(shown.arcs, expectedArcs(report));

    const defaults = JSON.parse(app.cli("cmd_get_defaults").stdout);
    assert.equal(await text(app, "previewExtractPath"), defaults.export_for_glyphdock);
    const undo = await app.run("const b = document.getElementById('btnUndoLast'); return [b.disabled, b.title];");
    assert.deepEqual(undo, [true, "No rollback snapshot yet"]);
    assert.equal(await text(app, "statusRight"), `Kernwell v${VERSION} • Free by Brisvane`);
    assert.equal(await app.run("return document.title"), "Kernwell — System Font Rescue by Brisvane");
    await app.screenshot("page-main-system");
  });

  test("a folder scanned through Scan Folder shows exactly the report kernwell invoke gives", async () => {
    const folder = mixedFontFolder(join(root, "report"));
    await scanFolderByClick(app, folder);
    const report = cliReport(app, folder);
    assert.ok(report.duplicate_groups_count >= 1 && report.corrupted_count >= 2 && report.protected_count >= 2);
    const shown = await shownReport(app);

    assert.equal(shown.total, String(report.total_fonts));
    assert.equal(shown.label, "FOLDER FONTS");
    assert.deepEqual(shown.counts, expectedCounts(report));
    assert.match(shown.meta, /^Scanned in \d+\.\d\ds • Custom Folder$/);
    assert.equal(
      shown.headline,
      `System Font Health: <span>${report.extractable_count} Non-System Fonts Ready to Extract</span>`,
    );
    assert.deepEqual(shown.arcs, expectedArcs(report));
    assert.deepEqual(shown.badges, [
      `${report.extractable_count} Safe to Move`,
      `${report.duplicate_extra_count} Extra (${report.duplicate_groups_count} Groups)`,
      `${report.corrupted_count} Broken Files`,
      `${report.language_breakdown.length} Scripts • ${report.family_breakdown.length} Families`,
    ]);
    const groups = report.duplicate_groups.slice(0, 3).map((g) => `${g.display_name} (×${g.items.length})`);
    const broken = report.corrupted_fonts.slice(0, 3).map((f) => f.file_name);
    const langs = report.language_breakdown
      .slice(0, 2)
      .map((l) => `${l.language}/`)
      .join(" · ");
    const fams = report.family_breakdown
      .slice(0, 2)
      .map((f) => `${f.family}/ (${f.count})`)
      .join(" · ");
    assert.deepEqual(shown.previews, [
      groups.join(", "),
      broken.join(", "),
      [langs, fams].filter(Boolean).join("  |  "),
    ]);
    await app.screenshot("page-main-folder");
  });

  test("a family name that is markup is shown as its characters and runs nothing", async () => {
    await waitForIdle(app);
    const titleBefore = await app.run("return document.title");
    await click(app, "btnOpenExtract");
    const rows = await app.run(`
      return Array.from(document.querySelectorAll('#exList .ri-title'), (el) => el.textContent);`);
    assert.ok(
      rows.some((row) => row.startsWith(HTML_FAMILY)),
      `a row titled with the markup as text among ${JSON.stringify(rows)}`,
    );
    assert.equal(await app.run("return document.querySelectorAll('img[src=\"x\"], #modalBody img').length"), 0);
    assert.equal(await app.run("return document.title"), titleBefore);
    await app.screenshot("page-html-family");
    await click(app, "mCancel");
  });

  test("the modal closes on Escape, on its close button and on the backdrop, not on a click inside", async () => {
    await waitForIdle(app);
    const closers = {
      escape: async () => app.driver.actions().sendKeys(Key.ESCAPE).perform(),
      closeButton: async () => click(app, "btnCloseModal"),
      backdrop: async () => app.driver.actions().move({ x: 5, y: 5 }).click().perform(),
      closeInFooter: async () => click(app, "mCancel"),
    };
    for (const [name, close] of Object.entries(closers)) {
      await click(app, "btnViewWhitelist");
      assert.equal(await modalShown(app), true);
      await app.driver.findElement(By.id("modalTitle")).click();
      assert.equal(await modalShown(app), true, "a click inside the panel keeps it open");
      await close();
      assert.equal(await modalShown(app), false, `closed by ${name}`);
    }
  });

  test("the whitelist viewer lists the protected fonts and filters them", async () => {
    const folder = mixedFontFolder(join(root, "whitelist"));
    // Too short to hold a name table: its family is its file name, a Windows core name, and it has no subfamily.
    mkdirSync(join(folder, "damaged"));
    writeFileSync(join(folder, "damaged", "tahoma.ttf"), "abcde");
    await scanFolderByClick(app, folder);
    const report = await app.run("return state.report");
    const locked = report.fonts.filter((f) => f.protected);
    await click(app, "pillProtected");
    assert.equal(await text(app, "modalTitle"), `OS & Adobe Whitelist Locked • ${locked.length} Protected`);
    const visibleRows = () =>
      app.run(
        "return Array.from(document.querySelectorAll('#wlList .review-item')).filter((r) => r.style.display !== 'none').length",
      );
    assert.equal(await visibleRows(), locked.length);
    // A font without a subfamily shows its family alone, with no empty parentheses.
    assert.ok(locked.some((f) => f.family_name === "tahoma" && f.subfamily_name === ""), "the damaged tahoma.ttf");
    const titles = await app.run("return Array.from(document.querySelectorAll('#wlList .ri-title'), (t) => t.textContent)");
    assert.deepEqual(
      titles.sort(),
      locked.map((f) => (f.subfamily_name ? `${f.family_name} (${f.subfamily_name})` : f.family_name)).sort(),
    );
    await app.screenshot("page-whitelist");
    await app.driver.findElement(By.id("wlSearch")).sendKeys("  TAHOMA ");
    const tahoma = locked.filter((f) => `${f.family_name} ${f.file_name}`.toLowerCase().includes("tahoma"));
    assert.equal(await visibleRows(), tahoma.length);
    assert.ok(tahoma.length >= 1);
    await click(app, "mCancel");
  });

  test("an empty folder gives the clean texts, bare arcs, and info toasts instead of dialogs", async () => {
    const empty = join(root, "empty");
    mkdirSync(empty);
    await scanFolderByClick(app, empty);
    const shown = await shownReport(app);
    assert.equal(shown.total, "0");
    assert.deepEqual(shown.arcs, Array(4).fill(["0.0 289.0", "0.0"]));
    assert.equal(shown.headline, "System Font Health: <span>Your OS Font Library is Clean!</span>");
    assert.deepEqual(shown.previews, [
      "No duplicate font conflicts detected",
      "All scanned font binaries verified healthy",
      "Arabic/ · Latin/ · Arial/ · Futura/",
    ]);
    const cases = [
      ["btnOpenExtract", "System Font Health: Your OS Font Library is Clean!"],
      ["btnOpenDuplicates", "No duplicate font conflicts detected"],
      ["btnOpenCorrupted", "All scanned font binaries verified healthy"],
    ];
    for (const [button, message] of cases) {
      await click(app, button);
      const toast = await waitForToast(app, message);
      assert.equal(toast.message, message);
      assert.equal(toast.error, false);
      assert.equal(await modalShown(app), false, `${button} opens no dialog`);
    }
    await click(app, "btnViewWhitelist");
    assert.deepEqual(
      await app.run("return Array.from(document.querySelectorAll('#wlList .review-item'), (r) => r.textContent)"),
      ["0"],
    );
    await click(app, "mCancel");

    await click(app, "btnOpenSortFamily");
    assert.equal(await text(app, "sortPreviewChips"), "", "no chips without breakdowns");
    assert.match(await text(app, "srcScannedCard"), /^Current Scanned Fonts \(0\)/);
    await click(app, "orgLangCard");
    assert.equal(await text(app, "sortPreviewChips"), "Run scan first");
    await click(app, "mCancel");
  });

  test("the theme toggle flips dark and light with its glyph", async () => {
    const theme = () =>
      app.run("return [document.documentElement.dataset.theme, document.getElementById('btnThemeToggle').textContent]");
    assert.deepEqual(await theme(), ["dark", "☀"]);
    await click(app, "btnThemeToggle");
    assert.deepEqual(await theme(), ["light", "☾"]);
    await app.screenshot("page-main-light");
    await click(app, "btnThemeToggle");
    assert.deepEqual(await theme(), ["dark", "☀"]);
  });

  test("a second toast replaces the first and is hidden 9 seconds after it was shown", async () => {
    const toast = () =>
      app.run(`const el = document.getElementById('toast');
        return { hidden: el.classList.contains('hidden'), error: el.classList.contains('error'),
                 message: el.querySelector('.toast-msg').textContent,
                 buttons: Array.from(el.querySelectorAll('button'), (b) => b.textContent) };`);
    await inPage(app, "./toast.js", "m.showToast('first <b>toast</b>');");
    assert.deepEqual(await toast(), { hidden: false, error: false, message: "first <b>toast</b>", buttons: ["✕"] });
    await sleep(5000);
    await inPage(app, "./toast.js", "m.showToast('second', true, '/tmp');");
    assert.deepEqual(await toast(), { hidden: false, error: true, message: "second", buttons: ["Open Folder", "✕"] });
    await sleep(5000);
    assert.equal((await toast()).hidden, false, "the first toast's timer no longer runs");
    await sleep(4500);
    assert.equal((await toast()).hidden, true);
  });

  test("a scan asked for while another runs is dropped, and the scan button shows the scan running", async () => {
    await waitForIdle(app);
    const seen = await inPage(
      app,
      "./scan.js",
      `const [folder] = args;
      const button = document.getElementById("btnScanSystem");
      const first = m.runScan(null);
      const during = [button.disabled, button.textContent.trim()];
      await m.runScan(folder);
      await first;
      return { during, after: [button.disabled, button.textContent.trim()], scope: state.report.scope };`,
      root,
    );
    assert.deepEqual(seen, {
      during: [true, "Scanning..."],
      after: [false, "Scan System Fonts"],
      scope: "system",
    });
  });

  test("a failed scan shows the back end's own text and keeps the last good report on screen", async () => {
    await waitForIdle(app);
    const before = await shownReport(app);
    const missing = join(root, "gone");
    const cli = app.cli("cmd_scan_fonts", { customDir: missing });
    assert.equal(cli.status, 1);
    await inPage(app, "./scan.js", "await m.runScan(args[0]);", missing);
    const toast = await waitForToast(app, cli.stderr.trim());
    assert.deepEqual(toast, { message: cli.stderr.trim(), error: true, hasOpenFolder: false });
    assert.deepEqual(await shownReport(app), before);
    assert.equal(await text(app, "btnScanSystemLabel"), "Scan System Fonts");
  });

  test("esc and fmtSize give the texts of the table", async () => {
    const cases = await inPage(app, "./format.js", `return {
      sizes: [0, 1023, 1024, 1048575, 1048576, 5 * 1048576 + 12345].map(m.fmtSize),
      escaped: [null, undefined, '', 0, false, 7, 'a&b<c>"d\\'e', '<img src=x>'].map(m.esc),
    };`);
    assert.deepEqual(cases.sizes, ["0 B", "1023 B", "1.0 KB", "1024.0 KB", "1.00 MB", "5.01 MB"]);
    assert.deepEqual(cases.escaped, ["", "", "", "", "", "7", "a&amp;b&lt;c&gt;&quot;d&#39;e", "&lt;img src=x&gt;"]);
  });
});

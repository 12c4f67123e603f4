// Interface languages in the real window: the selector, right to left, the report and status bar in the
// chosen language, and the choice kept in local storage across restarts of the program.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Select } from 'selenium-webdriver/lib/select.js';
import { startKernwell } from './lib/kernwell.mjs';
import { byId, clearOverlays, click, scanFolderByClick, text, waitFor, waitForIdle, waitForToast } from './page_steps.mjs';
import { SANS } from './page_fonts.mjs';
import { VERSION } from './lib/version.mjs';

const CODES = ['en', 'ar', 'fa', 'ur', 'hi', 'it', 'de', 'fr', 'es', 'tr', 'ru', 'ja', 'zh', 'ko'];
const LABELS = ['English', 'العربية', 'فارسی', 'اردو', 'हिन्दी', 'Italiano', 'Deutsch', 'Français', 'Español', 'Türkçe', 'Русский', '日本語', '中文', '한국어'];

async function chooseLanguage(app, code) {
  await new Select(await byId(app, 'langSelect')).selectByValue(code);
  await waitFor(app, 'return document.documentElement.lang === arguments[0]', { args: [code], what: `language ${code}` });
}

function rootState(app) {
  return app.run(`return { lang: document.documentElement.lang, dir: document.documentElement.dir,
    selected: document.getElementById('langSelect').value, stored: localStorage.getItem('kernwell_lang') };`);
}

function statusBar(app) {
  return app.run(`const left = document.getElementById('statusLeft');
    return { highlight: left.querySelector('.ok').textContent, left: left.textContent,
             right: document.getElementById('statusRight').textContent };`);
}

function rect(app, selector) {
  return app.run(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
    return { left: r.left, right: r.right, bottom: r.bottom, width: r.width, innerWidth, innerHeight };`, selector);
}

// A screenshot of what the page shows once its last change has been painted.
async function screenshot(app, name) {
  await app.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));');
  return app.screenshot(name);
}

describe('interface language', () => {
  let app;
  let emptyDir;
  before(async () => {
    emptyDir = mkdtempSync(path.join(tmpdir(), 'kernwell-empty-'));
    app = await startKernwell();
    await waitForIdle(app);
  });
  after(async () => {
    await app?.stop();
    rmSync(emptyDir, { recursive: true, force: true });
  });

  test('the selector offers the fourteen languages in order, English chosen at first', async () => {
    const options = await app.run(
      "return [...document.querySelectorAll('#langSelect option')].map((o) => [o.value, o.textContent]);",
    );
    assert.deepEqual(options, CODES.map((code, i) => [code, `🌐 ${LABELS[i]}`]));
    assert.deepEqual(await rootState(app), { lang: 'en', dir: 'ltr', selected: 'en', stored: null });
    assert.deepEqual(await statusBar(app), {
      highlight: '✓ Non-Destructive Review Mode',
      left: '✓ Non-Destructive Review Mode • Zero Auto-Delete • 1-Click Rollback • 14 Languages • 100% Offline',
      right: `Kernwell v${VERSION} • Free by Brisvane`,
    });
  });

  test('choosing Arabic turns the page right to left at once, report numbers kept', async () => {
    const before = await app.run(`return { total: document.getElementById('statTotal').textContent,
      protected: document.getElementById('cntProtected').textContent,
      languages: document.getElementById('badgeLanguages').textContent.match(/\\d+/g) };`);
    await chooseLanguage(app, 'ar');
    assert.deepEqual(await rootState(app), { lang: 'ar', dir: 'rtl', selected: 'ar', stored: 'ar' });

    assert.equal(await text(app, 'btnOpenExtract'), 'مراجعة واستخراج ←');
    assert.equal(await app.run("return document.querySelector('[data-t=card1Title]').textContent"), 'استخراج غير المستخدمة ← Glyphdock');
    assert.equal(await text(app, 'statTotalLabel'), 'خطوط النظام');
    assert.equal(await text(app, 'statTotal'), before.total);
    assert.equal(await text(app, 'cntProtected'), before.protected);
    assert.equal(await text(app, 'whitelistPillText'), `القائمة الآمنة للنظام وAdobe مقفلة • المحمية: ${before.protected}`);
    assert.match(await text(app, 'scanMetaText'), /^اكتمل الفحص في \d+\.\d\d ث • خطوط النظام$/);
    const languages = await text(app, 'badgeLanguages');
    assert.deepEqual(languages.match(/\d+/g), before.languages);
    assert.ok(languages.startsWith('أنظمة الكتابة: '), languages);

    const status = await statusBar(app);
    assert.equal(status.highlight, '✓ وضع مراجعة آمن لا يُتلف شيئًا');
    assert.equal(status.left.split('•').length, 5);
    assert.equal(status.right, `Kernwell v${VERSION} • مجاني من Brisvane`);
  });

  test('a language chosen while a scan runs keeps the busy label, in the new language', async () => {
    const label = await app.run(`document.getElementById('btnScanSystem').click();
      const select = document.getElementById('langSelect');
      select.value = 'de';
      select.dispatchEvent(new Event('change'));
      return { busy: state.scanning, label: document.getElementById('btnScanSystem').textContent.trim() };`);
    assert.deepEqual(label, { busy: true, label: 'Wird gescannt...' });
    await waitForIdle(app);
    assert.equal((await text(app, 'btnScanSystem')).trim(), 'Systemschriften scannen');
    // The engine fires no change for the option the user chose last, so back to Arabic by way of English.
    await chooseLanguage(app, 'en');
    await chooseLanguage(app, 'ar');
  });

  test('in right to left the workflow runs from the right with mirrored arrows', async () => {
    const flow = await app.run(`
      const steps = [...document.querySelectorAll('.wf-step')].map((s) => s.getBoundingClientRect().left);
      const arrows = [...document.querySelectorAll('.wf-arrow')].map((a) => getComputedStyle(a).transform);
      return { steps, arrows };`);
    for (let i = 1; i < flow.steps.length; i++) assert.ok(flow.steps[i] < flow.steps[i - 1], 'step order');
    assert.deepEqual(flow.arrows, ['matrix(-1, 0, 0, 1, 0, 0)', 'matrix(-1, 0, 0, 1, 0, 0)', 'matrix(-1, 0, 0, 1, 0, 0)']);
  });

  test('in right to left the toast shows at the bottom left, its buttons at the far end', async () => {
    await scanFolderByClick(app, emptyDir);
    await click(app, 'btnOpenExtract');
    await waitForToast(app, 'صحة خطوط النظام: مكتبة خطوط نظامك نظيفة!');
    const toast = await rect(app, '#toast');
    const message = await rect(app, '#toast .toast-msg');
    const actions = await rect(app, '#toast .toast-actions');
    assert.equal(toast.left, 22);
    assert.equal(toast.innerHeight - toast.bottom, 48);
    assert.ok(toast.right < toast.innerWidth / 2, `toast reaches ${toast.right} of ${toast.innerWidth}`);
    assert.equal(actions.left, toast.left + 17, 'actions at the far (left) end, after the border and padding');
    assert.ok(actions.right <= message.left, 'actions after the message in reading order');
    await screenshot(app, 'i18n-arabic-toast');

    await chooseLanguage(app, 'en');
    await click(app, 'btnOpenExtract');
    await waitForToast(app, 'System Font Health: Your OS Font Library is Clean!');
    const ltr = await rect(app, '#toast');
    assert.equal(ltr.innerWidth - ltr.right, 22);
    assert.equal((await rect(app, '#toast .toast-actions')).right, ltr.right - 17);
  });

  test('the chosen language is kept across a restart of the program', async () => {
    await chooseLanguage(app, 'ar');
    app = await app.restart();
    await waitForIdle(app);
    assert.deepEqual(await rootState(app), { lang: 'ar', dir: 'rtl', selected: 'ar', stored: 'ar' });
    assert.equal(await text(app, 'btnOpenExtract'), 'مراجعة واستخراج ←');
    assert.equal(await app.run("return document.querySelector('#heroHeadline span').textContent"), 'مكتبة خطوط نظامك نظيفة!');
    await screenshot(app, 'i18n-arabic');

    await chooseLanguage(app, 'ja');
    app = await app.restart();
    await waitForIdle(app);
    assert.deepEqual(await rootState(app), { lang: 'ja', dir: 'ltr', selected: 'ja', stored: 'ja' });
    assert.equal(await text(app, 'btnOpenExtract'), '確認して書き出す →');
    await screenshot(app, 'i18n-japanese');
  });

  test('the dialogs show their card descriptions, archive folder and group reasons in the chosen language', async () => {
    const folder = path.join(emptyDir, 'pair');
    mkdirSync(folder, { recursive: true });
    copyFileSync(SANS, path.join(folder, 'DejaVuSans.ttf'));
    copyFileSync(SANS, path.join(folder, 'DejaVuSans copy.ttf'));
    await chooseLanguage(app, 'en');
    await scanFolderByClick(app, folder);
    // What each dialog shows: its choice-card descriptions, field labels and group reasons, in page order.
    const shown = async (button) => {
      await click(app, button);
      await waitFor(app, "return !!document.querySelector('#modalBody .choice-desc')", { what: `${button} open` });
      const texts = await app.run(`return [...document.querySelectorAll(
        '#modalBody .choice-desc, #modalBody .field-label, #modalBody .dup-group-head span:last-child')].map((e) => e.textContent);`);
      await clearOverlays(app);
      return texts;
    };
    const dict = (code) => app.run('return KERNWELL_I18N[arguments[0]]', code);
    for (const code of ['en', 'ja', 'ar']) {
      await chooseLanguage(app, code);
      const d = await dict(code);
      assert.deepEqual(await shown('btnOpenDuplicates'), [d.archiveCardDesc, d.removeCardDesc, d.archiveFolder, d.reasonSha], code);
      const extract = await shown('btnOpenExtract');
      assert.deepEqual(extract.filter((t) => t === d.copyCardDesc || t === d.moveCardDesc), [d.copyCardDesc, d.moveCardDesc], code);
      const sort = await shown('btnOpenSortLang');
      for (const key of ['sortScannedDesc', 'sortFolderDesc', 'sortCopyDesc', 'sortMoveDesc']) assert.ok(sort.includes(d[key]), `${code} ${key}`);
    }
    const en = await dict('en');
    assert.equal(en.removeCardDesc, 'Requires explicit approval checkbox below before unlocking.');
    assert.equal(en.archiveFolder, 'Archive Folder:');
    assert.equal(en.reasonSha, 'Exact File Duplicate (SHA-256 Match)');
    // The records keep the back end's English reason.
    assert.equal(await app.run('return state.report.duplicate_groups[0].reason'), 'Exact File Duplicate (SHA-256 Match)');
    await chooseLanguage(app, 'en');
  });

  test('an unknown stored code reads English, left to right, and stays stored', async () => {
    await app.run("localStorage.setItem('kernwell_lang', 'xx');");
    app = await app.restart();
    await waitForIdle(app);
    assert.deepEqual(await rootState(app), { lang: 'en', dir: 'ltr', selected: 'en', stored: 'xx' });
    assert.equal(await app.run("return document.getElementById('langSelect').selectedIndex"), 0);
    assert.equal(await text(app, 'btnOpenExtract'), 'Review & Extract →');
    assert.equal(await text(app, 'statusRight'), `Kernwell v${VERSION} • Free by Brisvane`);
  });
});

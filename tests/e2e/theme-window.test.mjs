// The visual theme in the real window: the dark and light tokens and the toggle, long paths cut with an
// ellipsis in cards and dialog rows, and a short window that scrolls only the main body.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By } from 'selenium-webdriver';
import { makeHome, startKernwell } from './lib/kernwell.mjs';
import { SANS } from './page_fonts.mjs';
import { click, modalShown, scanFolderByClick, text, waitFor, waitForIdle } from './page_steps.mjs';

const DARK = {
  '--bg': '#080b12', '--surface': '#0e131e', '--card': '#141b29', '--card-hover': '#182133',
  '--border': 'rgba(255, 255, 255, 0.085)', '--border-strong': 'rgba(255, 255, 255, 0.16)',
  '--text-1': '#f8fafc', '--text-2': '#cbd5e1', '--text-3': '#8395ad', '--ring-track': 'rgba(255, 255, 255, 0.07)',
  '--emerald': '#34d399', '--teal': '#06b6d4', '--amber': '#fbbf24', '--rose': '#fb7185',
  '--code-bg': 'rgba(8, 11, 18, 0.72)', '--modal-bg': '#101624',
};
// The muted, emerald, teal and amber texts are the nearest colours of their hues that reach 4.5:1 on light grounds.
const LIGHT = {
  '--bg': '#f1f5f9', '--surface': '#ffffff', '--card': '#ffffff', '--card-hover': '#f8fafc',
  '--border': 'rgba(15, 23, 42, 0.10)', '--border-strong': 'rgba(15, 23, 42, 0.18)',
  '--text-1': '#0f172a', '--text-2': '#334155', '--text-3': '#627188', '--ring-track': 'rgba(15, 23, 42, 0.09)',
  '--emerald': '#047552', '--teal': '#026ca3', '--amber': '#b15209', '--rose': '#be123c',
  '--code-bg': '#f1f5f9', '--modal-bg': '#ffffff',
};

// Each token and its expected colour both go through the engine's colour parser, so the forms compare.
function tokenColours(app, expected) {
  return app.run(
    `const probe = document.createElement('i');
     document.body.append(probe);
     const out = {};
     for (const [token, colour] of Object.entries(arguments[0])) {
       probe.style.color = colour;
       const want = getComputedStyle(probe).color;
       probe.style.color = 'var(' + token + ')';
       out[token] = getComputedStyle(probe).color === want ? 'ok' : getComputedStyle(probe).color + ' not ' + want;
     }
     probe.remove();
     return out;`,
    expected,
  );
}

function themeLook(app) {
  return app.run(`const css = (sel, prop) => getComputedStyle(document.querySelector(sel))[prop];
    return { theme: document.documentElement.dataset.theme, glyph: document.getElementById('btnThemeToggle').textContent,
      body: css('body', 'backgroundColor'), headline: css('#heroHeadline span', 'backgroundImage'),
      indigo: [css('#btnOpenSortFamily', 'color'), css('#btnOpenSortFamily', 'backgroundColor')],
      companion: [css('#btnOpenGlyphdock', 'color'), css('#btnOpenGlyphdock', 'backgroundColor')],
      track: css('.ring-track', 'stroke') };`);
}

// The toggle's colour changes are transitions; the look is read once they have run.
async function toggleTheme(app) {
  await click(app, 'btnThemeToggle');
  await waitFor(app, 'return document.getAnimations().length === 0', { what: 'the end of the theme transitions' });
}

const allOk = (tokens) => Object.fromEntries(Object.keys(tokens).map((k) => [k, 'ok']));

// Whether an element's single line is cut with an ellipsis: its text is wider than its box.
function cutWithEllipsis(app, selector) {
  return app.run(`const el = document.querySelector(arguments[0]);
    const style = getComputedStyle(el);
    return { cut: el.scrollWidth > el.clientWidth, overflow: style.textOverflow, wrap: style.whiteSpace };`, selector);
}

// A screenshot of what the page shows once its last change has been painted.
async function screenshot(app, name) {
  await app.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));');
  return app.screenshot(name);
}

describe('visual theme', () => {
  let app;
  let root;
  let home;
  let longDir;
  before(async () => {
    root = makeHome();
    // A HOME so deep that every default folder shown on the page is far wider than its card.
    home = path.join(root, 'a-home-folder-with-a-very-long-name-'.repeat(6), 'and-deeper-still-'.repeat(6));
    mkdirSync(home, { recursive: true });
    longDir = path.join(home, 'fonts-in-a-folder-whose-name-goes-on-and-on-'.repeat(4));
    mkdirSync(longDir, { recursive: true });
    copyFileSync(SANS, path.join(longDir, 'DejaVuSans.ttf'));
    copyFileSync(SANS, path.join(longDir, 'DejaVuSans copy with an equally long file name of its own.ttf'));
    app = await startKernwell({ home });
    await waitForIdle(app);
  });
  after(async () => {
    await app?.stop();
    rmSync(root, { recursive: true, force: true });
  });

  test('the page starts dark with the sun glyph', async () => {
    assert.deepEqual(await tokenColours(app, DARK), allOk(DARK));
    const look = await themeLook(app);
    assert.equal(look.theme, 'dark');
    assert.equal(look.glyph, '☀');
    assert.equal(look.body, 'rgb(8, 11, 18)');
    assert.match(look.headline, /rgb\(74, 222, 128\).*rgb\(34, 211, 238\)/);
    assert.deepEqual(look.indigo, ['rgb(165, 180, 252)', 'rgba(99, 102, 241, 0.14)']);
    assert.deepEqual(look.companion, ['rgb(125, 211, 252)', 'rgba(37, 99, 235, 0.16)']);
    await screenshot(app, 'theme-dark');
  });

  test('one toggle turns every token, the headline accent and the indigo and companion buttons light', async () => {
    await toggleTheme(app);
    assert.deepEqual(await tokenColours(app, LIGHT), allOk(LIGHT));
    const look = await themeLook(app);
    assert.equal(look.theme, 'light');
    assert.equal(look.glyph, '☾');
    assert.equal(look.body, 'rgb(241, 245, 249)');
    assert.match(look.headline, /rgb\(4, 120, 87\).*rgb\(2, 132, 199\)/);
    assert.deepEqual(look.indigo, ['rgb(67, 56, 202)', 'rgba(99, 102, 241, 0.1)']);
    assert.deepEqual(look.companion, ['rgb(29, 78, 216)', 'rgba(37, 99, 235, 0.1)']);
    assert.equal(look.track, 'rgba(15, 23, 42, 0.09)');
    await screenshot(app, 'theme-light');
  });

  test('a second toggle returns to the dark theme and the sun', async () => {
    await toggleTheme(app);
    assert.deepEqual(await tokenColours(app, DARK), allOk(DARK));
    const look = await themeLook(app);
    assert.deepEqual([look.theme, look.glyph, look.body], ['dark', '☀', 'rgb(8, 11, 18)']);
    assert.equal(look.track, 'rgba(255, 255, 255, 0.07)');
  });

  test('a very long path is cut with an ellipsis and never widens its card', async () => {
    assert.ok((await text(app, 'previewExtractPath')).startsWith(home));
    assert.deepEqual(await cutWithEllipsis(app, '#previewExtractPath'), { cut: true, overflow: 'ellipsis', wrap: 'nowrap' });
    const widths = await app.run(`return [...document.querySelectorAll('.action-card')].map((c) => c.getBoundingClientRect().width);`);
    assert.equal(new Set(widths.map(Math.round)).size, 1, `card widths ${widths}`);
    const page = await app.run('return [document.documentElement.scrollWidth, innerWidth];');
    assert.equal(page[0], page[1], 'the page is no wider than the window');
  });

  test('a very long path is cut with an ellipsis in a dialog row, which stays inside the panel', async () => {
    await scanFolderByClick(app, longDir);
    await click(app, 'btnOpenExtract');
    await waitFor(app, "return document.querySelectorAll('#exList .review-item').length === 2");
    const row = '#exList .review-item .ri-path';
    assert.deepEqual(await cutWithEllipsis(app, row), { cut: true, overflow: 'ellipsis', wrap: 'nowrap' });
    const box = await app.run(`const r = (sel) => document.querySelector(sel).getBoundingClientRect();
      return { panel: r('.modal-panel').width, list: r('#exList').right, row: r('#exList .review-item').right,
               path: r(arguments[0]).width };`, row);
    assert.ok(box.panel <= 820, `panel ${box.panel}`);
    assert.ok(box.row <= box.list, `row ends at ${box.row}, list at ${box.list}`);
    assert.ok(box.path <= 480, `path line ${box.path}`);
    await screenshot(app, 'theme-dialog-extract');
    await click(app, 'btnCloseModal');
  });

  test('the reviewed-action dialog shows the danger state in the light theme', async () => {
    await toggleTheme(app);
    await click(app, 'btnOpenDuplicates');
    await waitFor(app, "return !!document.getElementById('rvCardRemove')");
    await click(app, 'rvCardRemove');
    await waitFor(app, 'return document.getAnimations().length === 0');
    const state = await app.run(`const css = (id, p) => getComputedStyle(document.getElementById(id))[p];
      return { confirm: document.getElementById('mConfirm').className, opacity: css('mConfirm', 'opacity'),
               box: document.getElementById('rvDangerBox').classList.contains('hidden'), border: css('rvCardRemove', 'borderTopColor') };`);
    assert.deepEqual(state, { confirm: 'btn-confirm danger-btn', opacity: '0.4', box: false, border: 'rgb(190, 18, 60)' });
    await screenshot(app, 'theme-dialog-remove-light');
    await app.driver.findElement(By.id('mCancel')).click();
    assert.equal(await modalShown(app), false);
    await toggleTheme(app);
  });

  test('a window too short for the page scrolls only the main body', async () => {
    await app.driver.manage().window().setRect({ width: 960, height: 640 });
    await waitFor(app, 'return innerHeight <= 640 && innerWidth <= 960');
    const before = await app.run(`const r = (sel) => document.querySelector(sel).getBoundingClientRect();
      const body = document.querySelector('.main-body');
      return { page: document.scrollingElement.scrollHeight - innerHeight, overflow: body.scrollHeight - body.clientHeight,
               top: r('.topbar').top, bottom: innerHeight - r('.statusbar').bottom };`);
    assert.equal(before.page, 0, 'the page itself never scrolls');
    assert.ok(before.overflow > 0, 'the main body holds more than it shows');
    assert.deepEqual([before.top, before.bottom], [0, 0]);
    const after = await app.run(`const body = document.querySelector('.main-body');
      body.scrollTop = body.scrollHeight;
      const r = (sel) => document.querySelector(sel).getBoundingClientRect();
      return { scrolled: body.scrollTop > 0, top: r('.topbar').top, bottom: innerHeight - r('.statusbar').bottom };`);
    assert.deepEqual(after, { scrolled: true, top: 0, bottom: 0 });
  });
});

// Text contrast of the page as it is painted: for every text element the user can see, its colour against
// the backgrounds it lies on (colours, translucent tints and gradients of its ancestors), by WCAG 2's formula.

/**
 * Runs in the page and returns one entry per visible text element:
 * { what, text, ratio, need } with `need` 4.5, or 3 for large text (24 px, or 18.66 px bold).
 * Text of disabled controls is left out: WCAG exempts inactive components.
 */
export const MEASURE_CONTRAST = String.raw`
const parse = (text) => {
  const m = /rgba?\(([^)]+)\)/.exec(text || '');
  if (!m) return null;
  const p = m[1].split(/[ ,/]+/).filter(Boolean).map(Number);
  return { r: p[0], g: p[1], b: p[2], a: p.length > 3 ? p[3] : 1 };
};
const stops = (image) => (image.match(/rgba?\([^)]+\)/g) || []).map(parse);
const over = (top, under) => {
  const a = top.a + under.a * (1 - top.a);
  if (a === 0) return { r: 0, g: 0, b: 0, a: 0 };
  const mix = (k) => (top[k] * top.a + under[k] * under.a * (1 - top.a)) / a;
  return { r: mix('r'), g: mix('g'), b: mix('b'), a };
};
const channel = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
const luminance = (c) => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
const ratio = (x, y) => { const [a, b] = [luminance(x), luminance(y)].sort((p, q) => q - p); return (a + 0.05) / (b + 0.05); };
const hex = (c) => '#' + [c.r, c.g, c.b].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');

// The painted layers under an element, from the element outwards, down to the first opaque colour.
function layersUnder(el) {
  const layers = [];
  for (let node = el; node && node.nodeType === 1; node = node.parentElement) {
    const style = getComputedStyle(node);
    const clipText = style.webkitBackgroundClip === 'text' || style.backgroundClip === 'text';
    // A gradient sized in pixels is a small drawing (the selector's caret), not the ground under the text.
    const covers = !/\dpx/.test(style.backgroundSize);
    if (!clipText && covers && style.backgroundImage.includes('gradient')) layers.push({ choices: stops(style.backgroundImage) });
    const colour = parse(style.backgroundColor);
    if (colour && colour.a > 0) {
      layers.push({ choices: [colour] });
      if (colour.a >= 1) return layers;
    }
  }
  layers.push({ choices: [{ r: 255, g: 255, b: 255, a: 1 }] });
  return layers;
}

// Every background the text may stand on: each gradient contributes each of its stops.
function backgrounds(el) {
  let found = [null];
  for (const layer of layersUnder(el).reverse()) {
    found = found.flatMap((under) => layer.choices.map((c) => (under ? over(c, under) : { ...c, a: 1 })));
    if (found.length > 64) found = found.slice(0, 64);
  }
  return found;
}

function foregrounds(el) {
  const style = getComputedStyle(el);
  const fill = parse(style.webkitTextFillColor);
  const clipText = style.webkitBackgroundClip === 'text' || style.backgroundClip === 'text';
  if (clipText && fill && fill.a === 0) return { colours: stops(style.backgroundImage), ground: el.parentElement };
  return { colours: [fill && fill.a > 0 ? fill : parse(style.color)], ground: el };
}

function ownText(el) {
  if (el.matches('input[type=text], input[type=search]')) return el.value;
  if (el.matches('select')) return el.selectedOptions.length ? el.selectedOptions[0].textContent : '';
  let text = '';
  for (const node of el.childNodes) if (node.nodeType === 3) text += node.textContent;
  return text.trim();
}

// Seen: laid out, not hidden, and on top where its text is (not under the backdrop, scrolled away or covered).
function textBox(el) {
  if (el.matches('input, select')) return el.getBoundingClientRect();
  for (const node of el.childNodes) {
    if (node.nodeType !== 3 || !node.textContent.trim()) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const rects = range.getClientRects();
    if (rects.length) return rects[0];
  }
  return null;
}

function seen(el) {
  if (getComputedStyle(el).visibility !== 'visible') return false;
  const box = textBox(el);
  if (!box || box.width < 1 || box.height < 1) return false;
  const x = box.left + Math.min(box.width / 2, 6);
  const y = box.top + box.height / 2;
  if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return false;
  const hit = document.elementFromPoint(x, y);
  return !!hit && el.contains(hit);
}

function opacityFactor(el) {
  let factor = 1;
  for (let node = el; node && node.nodeType === 1; node = node.parentElement) factor *= Number(getComputedStyle(node).opacity);
  return factor;
}

function describe(el) {
  const id = el.id ? '#' + el.id : '';
  const cls = typeof el.className === 'string' && el.className ? '.' + el.className.trim().split(/\s+/).join('.') : '';
  const holder = el.closest('[id]');
  return el.tagName.toLowerCase() + id + cls + (holder && holder !== el ? ' in #' + holder.id : '');
}

const found = [];
for (const el of document.body.querySelectorAll('*')) {
  const text = ownText(el);
  if (!text || !seen(el)) continue;
  if (el.closest(':disabled, [aria-disabled=true]')) continue;
  const style = getComputedStyle(el);
  const size = parseFloat(style.fontSize);
  const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
  const fg = foregrounds(el);
  const fade = opacityFactor(el);
  let worst = Infinity;
  let pair = '';
  for (const ground of backgrounds(fg.ground)) {
    for (const colour of fg.colours) {
      const painted = over({ ...colour, a: colour.a * fade }, ground);
      const r = ratio(painted, ground);
      if (r < worst) { worst = r; pair = hex(painted) + ' on ' + hex(ground); }
    }
  }
  found.push({ what: describe(el), text: text.slice(0, 40), ratio: Math.round(worst * 100) / 100, need: large ? 3 : 4.5, pair });
}
return found;
`;

/** The entries of `measured` below their need. */
export function belowNeed(measured) {
  return measured.filter((m) => m.ratio < m.need);
}

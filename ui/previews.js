// Font previews: a short sample drawn in the font itself, loaded only for rows in view, with a bounded
// number of live faces. A face that fails to load leaves its preview empty and says nothing.
// Every change to the document's fonts makes the web view resolve the whole page's fonts and lay out its text
// again (about 20 ms whether one face or five come or go): faces are therefore asked for only once the list has
// stopped moving, and the faces that arrived are added, and the oldest dropped, together in one frame.
import * as bridge from "./bridge.js";
import { esc } from "./format.js";
import { state } from "./state.js";

const MAX_FACES = 48;
// How long the rows in view must stay in view before their faces are asked for.
const SETTLE_MS = 120;
const LATIN_SAMPLE = "Aa Bb Cc 123";

// The first letters of each script's coverage sample that the scanner probes, keyed by primary language.
const SCRIPT_SAMPLES = {
  Arabic: "ابتثجحخ",
  Hebrew: "אבגדהוז",
  Cyrillic: "АБВГДЕЖ",
  Greek: "ΑΒΓΔΕΖΗ",
  Japanese: "あいうえおアイウ",
  Chinese: "的一是不了人我",
  Korean: "가나다라마바사",
  Devanagari: "अआइईउऊए",
  Thai: "กขคฆงจฉ",
};
const RTL_SAMPLES = new Set(["Arabic", "Hebrew"]);

const faces = new Map(); // url → { face, family, promise, added }, oldest first
let serial = 0;
let observer = null;
const waiting = new Set(); // preview elements in view whose face is not asked for yet
let settleTimer = 0;
const arrived = []; // { url, entry, el } loaded, for the next frame
let commitFrame = 0;
// The report the open dialog was built from: preview addresses name places in that report's fonts.
let previewReport = null;

// The primary language's sample. A mixed font ("Multi-Script", "European_Multi") that lacks Latin letters
// shows the first script it covers, in the report's order of scripts; any other font the Latin sample.
function sampleScript(record) {
  if (!record) return null;
  if (SCRIPT_SAMPLES[record.primary_language]) return record.primary_language;
  const scripts = record.scripts || [];
  if (scripts.includes("Latin")) return null;
  return scripts.find((script) => SCRIPT_SAMPLES[script]) || null;
}

export function sampleFor(record) {
  return SCRIPT_SAMPLES[sampleScript(record)] || LATIN_SAMPLE;
}

/** The empty preview element of one row; `index` is the font's place in the report's `fonts`. */
export function previewHtml(index, record) {
  if (index === undefined || index === null || index < 0) return `<span class="font-preview" aria-hidden="true"></span>`;
  const dir = RTL_SAMPLES.has(sampleScript(record)) ? "rtl" : "ltr";
  return `<span class="font-preview" dir="${dir}" data-font="${index}" data-sample="${esc(sampleFor(record))}" aria-hidden="true"></span>`;
}

function previewUrl(index) {
  return typeof bridge.previewUrl === "function" ? bridge.previewUrl(index) : null;
}

function release(url) {
  const entry = faces.get(url);
  if (!entry) return;
  faces.delete(url);
  if (entry.added) document.fonts.delete(entry.face);
  for (const el of document.querySelectorAll(".font-preview[data-face]")) {
    if (el.dataset.face === entry.family) clearPreview(el);
  }
}

function clearPreview(el) {
  el.textContent = "";
  el.style.fontFamily = "";
  delete el.dataset.face;
}

function faceFor(url) {
  const known = faces.get(url);
  if (known) {
    faces.delete(url);
    faces.set(url, known);
    return known;
  }
  serial += 1;
  const family = `kernwell-preview-${serial}`;
  const face = new FontFace(family, `url("${url}")`);
  const entry = { face, family, promise: null, added: false };
  entry.promise = face.load().then(() => entry);
  faces.set(url, entry);
  return entry;
}

// One change to the document's fonts per frame: the faces that arrived go in, the oldest beyond the bound out.
function commit() {
  commitFrame = 0;
  for (const { url, entry, el } of arrived.splice(0)) {
    if (faces.get(url) !== entry) continue;
    if (!entry.added) {
      document.fonts.add(entry.face);
      entry.added = true;
    }
    if (!el.isConnected) continue;
    el.style.fontFamily = `"${entry.family}"`;
    el.dataset.face = entry.family;
    el.textContent = el.dataset.sample;
  }
  while (faces.size > MAX_FACES) release(faces.keys().next().value);
}

async function show(el) {
  // After a newer scan the shell serves the new report's fonts; this dialog's places no longer match them.
  if (state.report !== previewReport) return;
  const url = previewUrl(Number(el.dataset.font));
  if (!url) return;
  let entry;
  try {
    entry = await faceFor(url).promise;
  } catch (e) {
    // A font the web view cannot load simply has no sample.
    return;
  }
  if (!el.isConnected || faces.get(url) !== entry) return;
  arrived.push({ url, entry, el });
  if (!commitFrame) commitFrame = requestAnimationFrame(commit);
}

function showWaiting() {
  settleTimer = 0;
  const shown = [...waiting];
  waiting.clear();
  for (const el of shown) if (el.isConnected && !el.dataset.face) show(el);
}

function intersections(entries) {
  for (const entry of entries) {
    if (entry.isIntersecting && !entry.target.dataset.face) waiting.add(entry.target);
    else waiting.delete(entry.target);
  }
  clearTimeout(settleTimer);
  settleTimer = setTimeout(showWaiting, SETTLE_MS);
}

/** Starts loading previews as the elements under `root` scroll into view. */
export function watchPreviews(elements, root) {
  if (!observer) previewReport = state.report;
  if (!observer || observer.root !== root) {
    if (observer) observer.disconnect();
    observer = new IntersectionObserver(intersections, { root });
  }
  for (const el of elements) {
    const preview = el.matches(".font-preview[data-font]") ? el : el.querySelector(".font-preview[data-font]");
    if (preview) observer.observe(preview);
  }
}

export function unwatchPreviews(elements) {
  if (!observer) return;
  for (const el of elements) {
    const preview = el.matches(".font-preview") ? el : el.querySelector(".font-preview");
    if (preview) {
      observer.unobserve(preview);
      waiting.delete(preview);
    }
  }
}

/** Gives back every live face, for a closed dialog or a new report. */
export function releasePreviews() {
  if (observer) observer.disconnect();
  observer = null;
  previewReport = null;
  waiting.clear();
  clearTimeout(settleTimer);
  settleTimer = 0;
  arrived.length = 0;
  if (commitFrame) cancelAnimationFrame(commitFrame);
  commitFrame = 0;
  for (const url of [...faces.keys()]) release(url);
}

export function livePreviewCount() {
  return faces.size;
}

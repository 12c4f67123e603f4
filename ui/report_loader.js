// Brings a scan report to the page without freezing it: the shell keeps the report and answers the scan with
// its id; the page fetches the summary and then the fonts in slices of a few thousand from the app's scheme,
// parsing one slice per task so that clicks and frames get their turn in between. The summary is parsed as soon
// as it is in, so that its figures can be shown while the fonts arrive. Duplicate group members and corrupted
// files arrive as indexes into "fonts" and become the same objects: one copy of each record.
import { post, setCurrentReport } from "./bridge.js";

// The places in "fonts" of each duplicate group's members, as the shell sent them.
const memberPlaces = new WeakMap();

/** The place in its report's "fonts" of member k of a duplicate group; -1 when the loader does not know it. */
export function memberPlace(group, k) {
  const places = memberPlaces.get(group);
  return places && k < places.length ? places[k] : -1;
}

// Slices fetched ahead of the one being parsed: the shell answers from memory, so a few hide its latency.
const SLICES_AHEAD = 8;
const TELL_EVERY_MS = 250;
const REPORT_GONE = "The scan report was replaced by a newer scan before it arrived.";

// Ends the current task and resumes in a new one, after pending input and paint (no 4 ms timer clamp).
function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// The shell sends each part gzip-compressed: the web view copies a scheme's answer a few kilobytes at a time.
// Three workers fetch and unpack the parts, so that the page's thread only parses them.
const UNPACKERS = 3;
const unpackers = [];
const waitingParts = new Map(); // serial → { resolve, reject }
let partSerial = 0;

function unpacker(k) {
  if (unpackers.length === 0) {
    for (let i = 0; i < UNPACKERS; i++) {
      const worker = new Worker("./report_worker.js");
      worker.onmessage = (event) => {
        const { serial, text } = event.data;
        const waiting = waitingParts.get(serial);
        waitingParts.delete(serial);
        if (text === undefined) waiting.reject(REPORT_GONE);
        else waiting.resolve(text);
      };
      unpackers.push(worker);
    }
  }
  return unpackers[k % unpackers.length];
}

function fetchText(url, k = 0) {
  return new Promise((resolve, reject) => {
    partSerial += 1;
    waitingParts.set(partSerial, { resolve, reject });
    unpacker(k).postMessage({ serial: partSerial, url: new URL(url, location.href).href });
  });
}

async function fetchReport(handle, onLoading, onSummary) {
  const base = `/report/${handle.report_id}`;
  // The summary travels beside the first slices and is parsed in a task of its own.
  const summary = fetchText(`${base}/summary`);
  summary.catch(() => {});
  const fonts = [];
  const pending = [];
  const request = (k) => {
    const text = fetchText(`${base}/fonts/${k}`, k);
    text.catch(() => {});
    pending[k] = text;
  };
  // A report of one slice arrives at once; a larger one tells how far it has come, four times a second and at
  // its last slice: each change of the bar costs the page a frame painted on the CPU (about 30 ms), and a frame
  // for each slice (with the bar's width animated between them) doubled the time a report of 150,000 fonts
  // took; ten a second still cost its last 0.9 s about 100 ms.
  let toldAt = -Infinity;
  const tell = (last = false) => {
    if (handle.slices <= 1 || !onLoading || (!last && performance.now() - toldAt < TELL_EVERY_MS)) return;
    toldAt = performance.now();
    onLoading(fonts.length, handle.fonts);
  };
  tell();
  for (let k = 0; k < Math.min(SLICES_AHEAD, handle.slices); k++) request(k);
  let report = null;
  // Until the last slice is in, "fonts" is empty and the two record lists hold indexes. A report of one slice
  // is complete a moment later.
  const takeSummary = async () => {
    report = JSON.parse(await summary);
    if (onSummary && handle.slices > 1) {
      onSummary(report);
      await nextTask();
    }
  };
  for (let k = 0; k < handle.slices; k++) {
    if (k + SLICES_AHEAD < handle.slices) request(k + SLICES_AHEAD);
    // The summary is parsed as soon as it is in; slices that come before it are parsed while it travels.
    if (report === null && (await Promise.race([summary.then(() => true), pending[k].then(() => false)])))
      await takeSummary();
    const slice = JSON.parse(await pending[k]);
    pending[k] = null;
    for (const font of slice) fonts.push(font);
    tell(k === handle.slices - 1);
    await nextTask();
  }
  if (report === null) await takeSummary();
  report.fonts = fonts;
  // Group members and corrupted files that are fonts of the report come as their index in "fonts".
  const resolve = (records) => records.map((r) => (typeof r === "number" ? fonts[r] : r));
  for (const group of report.duplicate_groups) {
    if (group.items.every((r) => typeof r === "number")) memberPlaces.set(group, Int32Array.from(group.items));
    group.items = resolve(group.items);
  }
  report.corrupted_fonts = resolve(report.corrupted_fonts);
  return report;
}

/**
 * Scans the system fonts (customDir null) or one folder, like invoke('cmd_scan_fonts', {customDir}), and
 * resolves with the same ScanReport. onProgress(detail) hears the scan's "kernwell:progress" events until it
 * ends; onLoading(n, total) is told, once the scan is over, how many of the report's fonts have reached the
 * page while a report of several slices arrives. onSummary(report) is handed such a report once its summary is
 * in, before its fonts: "fonts" empty, the members of "duplicate_groups" and "corrupted_fonts" still indexes
 * into it; the same object, complete, is what the promise resolves with. Rejects with the back end's error text
 * ("Scan cancelled." after cmd_cancel_scan).
 */
export async function loadReport(customDir, { onProgress, onLoading, onSummary } = {}) {
  const listener = (event) => {
    if (event.detail && event.detail.command === "cmd_scan_fonts") onProgress(event.detail);
  };
  if (onProgress) window.addEventListener("kernwell:progress", listener);
  try {
    const handle = JSON.parse(await post("cmd_scan_fonts", { customDir: customDir ?? null }, { reportParts: true }));
    const report = await fetchReport(handle, onLoading, onSummary);
    setCurrentReport(handle.report_id);
    return report;
  } finally {
    if (onProgress) window.removeEventListener("kernwell:progress", listener);
  }
}

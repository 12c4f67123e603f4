// Progress of the running command, pushed by the shell as `kernwell:progress` events (the page never
// polls): the scan's phases in the hero card with a Cancel button, then how much of a large report has
// reached the page, and "{n} of {N}" for operations on many files, in the open dialog's footer or, without a
// dialog, in the hero card.
import { invoke } from "./bridge.js";
import { $, errorText, num } from "./format.js";
import { state } from "./state.js";
import { showToast } from "./toast.js";

// Below this many files an operation ends before a bar would be worth reading.
const OPERATION_BAR_MIN_FILES = 200;

export function progressText(detail) {
  const phase = detail.phase;
  if (phase === "walking") return t("progressWalking", { n: num(detail.found) });
  if (phase === "inspecting") return t("progressInspecting", { n: num(detail.done), N: num(detail.total) });
  if (phase === "grouping") return t("progressGrouping");
  if (phase === "loading") return t("progressLoading", { n: num(detail.done), N: num(detail.total) });
  return t("progressWorking", { n: num(detail.done), N: num(detail.total) });
}

// While walking the total is not known yet: the bar stands at zero of the files found so far.
function barValues(detail) {
  if (detail.phase === "walking") return [0, num(detail.found)];
  if (detail.phase === "grouping") return [num(detail.total), num(detail.total)];
  return [Math.min(num(detail.done), num(detail.total)), num(detail.total)];
}

function paint(wrap, detail) {
  const bar = wrap.querySelector("[role=progressbar]");
  const [now, max] = barValues(detail);
  const text = progressText(detail);
  bar.setAttribute("aria-valuenow", String(now));
  bar.setAttribute("aria-valuemax", String(max));
  bar.setAttribute("aria-valuetext", text);
  bar.setAttribute("aria-label", t("progressLabel"));
  bar.querySelector(".progress-fill").style.width = max > 0 ? `${(100 * now) / max}%` : "0%";
  wrap.querySelector(".progress-text").textContent = text;
  wrap.classList.remove("hidden");
}

function hide(wrap) {
  if (wrap) wrap.classList.add("hidden");
}

function onProgress(detail) {
  if (!detail || typeof detail !== "object") return;
  const scan = detail.command === "cmd_scan_fonts";
  const dialogBar = $("opProgress");
  if (detail.phase === "done") {
    state.progress = null;
    hide(scan ? $("scanProgress") : dialogBar || $("scanProgress"));
    return;
  }
  state.progress = detail;
  if (scan) {
    $("btnCancelScan").hidden = false;
    paint($("scanProgress"), detail);
    return;
  }
  if (num(detail.total) <= OPERATION_BAR_MIN_FILES) return;
  if (dialogBar) {
    paint(dialogBar, detail);
  } else {
    $("btnCancelScan").hidden = true;
    paint($("scanProgress"), detail);
  }
}

/** The scan is over and its report is reaching the page: how many of its fonts have come, with no Cancel. */
export function showReportLoading(done, total) {
  const detail = { command: "cmd_scan_fonts", phase: "loading", found: total, done, total };
  state.progress = detail;
  $("btnCancelScan").hidden = true;
  paint($("scanProgress"), detail);
}

/** Ends the progress shown for a scan, also when the shell's last event went missing. */
export function endScanProgress() {
  if (state.progress && state.progress.command === "cmd_scan_fonts") state.progress = null;
  hide($("scanProgress"));
}

export function endOperationProgress() {
  if (state.progress && state.progress.command !== "cmd_scan_fonts") state.progress = null;
  hide($("opProgress"));
  if (!state.scanning) hide($("scanProgress"));
}

async function cancelScan() {
  try {
    await invoke("cmd_cancel_scan", {});
  } catch (err) {
    showToast(errorText(err), true);
  }
}

/** The markup of a dialog's operation bar, hidden until an operation on many files reports. */
export function operationBarHtml() {
  return (
    `<span id="opProgress" class="op-progress hidden">` +
    `<span class="progress-bar" role="progressbar" aria-label="Progress" aria-valuemin="0" aria-valuenow="0" aria-valuemax="0">` +
    `<span class="progress-fill"></span></span><span class="progress-text btn-sub"></span></span>`
  );
}

export function wireProgress() {
  window.addEventListener("kernwell:progress", (e) => onProgress(e.detail));
  $("btnCancelScan").addEventListener("click", cancelScan);
}

// Scans and defaults: the one guarded scan, the defaults refresh and the rescan after a change.
import { invoke } from "./bridge.js";
import { $, errorText } from "./format.js";
import { endScanProgress, showReportLoading } from "./progress.js";
import { releasePreviews } from "./previews.js";
import { loadReport } from "./report_loader.js";
import { renderReport } from "./report_view.js";
import { state } from "./state.js";
import { warmDialogStyles } from "./style_warmup.js";
import { showToast } from "./toast.js";

export async function refreshDefaults() {
  const defaults = await invoke("cmd_get_defaults");
  state.defaults = defaults;
  if (!state.lastExportDir) state.lastExportDir = defaults.export_for_glyphdock;
  $("previewExtractPath").textContent = defaults.export_for_glyphdock;
  const undo = $("btnUndoLast");
  const snapshot = defaults.latest_snapshot;
  undo.disabled = !snapshot;
  undo.title = snapshot ? `Undo: ${snapshot.action_label}` : "No rollback snapshot yet";
}

export function defaultsField(key) {
  return (state.defaults && state.defaults[key]) || "";
}

// The back end's answer to a scan stopped by cmd_cancel_scan.
const SCAN_CANCELLED = "Scan cancelled.";

export async function runScan(folder) {
  if (state.scanning) return;
  state.scanning = true;
  const button = $("btnScanSystem");
  const label = $("btnScanSystemLabel");
  button.disabled = true;
  label.textContent = t("btnScanning");
  let arrived = null;
  // A large report's figures are shown as soon as its summary is in; its fonts follow between frames.
  const onSummary = (summary) => {
    state.arrival = new Promise((resolve) => (arrived = resolve));
    state.shownReport = summary;
    renderReport(summary);
  };
  try {
    const report = await loadReport(folder || null, { onLoading: showReportLoading, onSummary });
    state.report = report;
    state.shownReport = report;
    // Faces of the previous report's files are not needed any more; an open dialog keeps its own picture.
    if (Object.keys(state.lists).length === 0) releasePreviews();
    renderReport(report);
    warmDialogStyles();
    if (arrived) arrived(true);
  } catch (err) {
    if (arrived) {
      // The figures on screen were of a report that never arrived whole: the last report's come back.
      state.shownReport = state.report;
      renderReport(state.report);
      arrived(false);
    }
    const text = errorText(err);
    if (text === SCAN_CANCELLED) showToast(t("scanCancelled"));
    else showToast(text, true);
  } finally {
    state.arrival = null;
    endScanProgress();
    state.scanning = false;
    button.disabled = false;
    label.textContent = t("btnScanSystem");
  }
}

// A review asked for while a report's fonts arrive; further clicks meanwhile open nothing more.
let reviewWaiting = false;

/**
 * Wraps a review dialog's opener: while the figures of a report whose fonts are still arriving are on screen,
 * the dialog opens once they are all in, on that report; if they never come, it does not open.
 */
export function afterArrival(open) {
  return async (...args) => {
    if (state.arrival) {
      if (reviewWaiting) return;
      reviewWaiting = true;
      try {
        if (!(await state.arrival)) return;
      } finally {
        reviewWaiting = false;
      }
    }
    open(...args);
  };
}

// The defaults refresh and the rescan of the scope on screen that follow every change to the fonts.
export async function refreshAndRescan() {
  try {
    await refreshDefaults();
  } catch (err) {
    showToast(errorText(err), true);
  }
  const report = state.report;
  const folder = report && report.scope === "custom" ? (report.scanned_dirs || [])[0] : null;
  await runScan(folder || null);
}

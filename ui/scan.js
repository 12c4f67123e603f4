// Scans and defaults: the one guarded scan, the defaults refresh and the rescan after a change.
import { invoke } from "./bridge.js";
import { $, errorText } from "./format.js";
import { renderReport } from "./report_view.js";
import { state } from "./state.js";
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

export async function runScan(folder) {
  if (state.scanning) return;
  state.scanning = true;
  const button = $("btnScanSystem");
  const label = $("btnScanSystemLabel");
  button.disabled = true;
  label.textContent = t("btnScanning");
  try {
    const report = await invoke("cmd_scan_fonts", { customDir: folder || null });
    state.report = report;
    renderReport(report);
  } catch (err) {
    showToast(errorText(err), true);
  } finally {
    state.scanning = false;
    button.disabled = false;
    label.textContent = t("btnScanSystem");
  }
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

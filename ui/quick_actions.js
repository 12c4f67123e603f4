// The flows without a dialog: undo, the companion hand-off, a custom-folder scan and the theme.
import { invoke } from "./bridge.js";
import { $, errorText, num } from "./format.js";
import { pickFolder } from "./folder_picker.js";
import { closeModal } from "./modal.js";
import { defaultsField, refreshAndRescan, runScan } from "./scan.js";
import { state } from "./state.js";
import { endOperationProgress } from "./progress.js";
import { showToast } from "./toast.js";

export function undoLast() {
  return undoSnapshot(null);
}

// Undoes one snapshot of the history (null: the newest), closing the history if it is open.
export async function undoSnapshot(snapshotId) {
  if (snapshotId !== null) closeModal();
  let result;
  try {
    result = await invoke("cmd_undo_last", snapshotId === null ? {} : { snapshotId });
  } catch (err) {
    endOperationProgress();
    showToast(errorText(err), true);
    return;
  }
  endOperationProgress();
  await refreshAndRescan();
  showToast(`✓ Undo complete — restored ${num(result.processed_count)} files cleanly!`);
}

export async function openInGlyphdock() {
  try {
    const message = await invoke("cmd_open_in_glyphdock", {
      exportPath: state.lastExportDir || defaultsField("export_for_glyphdock"),
    });
    showToast(String(message));
  } catch (err) {
    showToast(errorText(err), true);
  }
}

export async function scanCustomFolder() {
  const folder = await pickFolder(null);
  if (folder) await runScan(folder);
}

export function toggleTheme() {
  const root = document.documentElement;
  const next = root.getAttribute("data-theme") === "dark" ? "light" : "dark";
  root.setAttribute("data-theme", next);
  $("btnThemeToggle").textContent = next === "dark" ? "☀" : "☾";
}

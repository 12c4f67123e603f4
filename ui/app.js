// The page's entry: wires the header, the report view and the dialogs, then loads the first report.
import { errorText, $ } from "./format.js";
import { openCorruptedModal } from "./corrupted_dialog.js";
import { openDuplicatesModal } from "./duplicates_dialog.js";
import { openExtractModal } from "./extract_dialog.js";
import { openHiddenModal } from "./hide_dialog.js";
import { openHistoryModal } from "./history_dialog.js";
import { wireModalFrame } from "./modal.js";
import { wireProgress } from "./progress.js";
import { openInGlyphdock, scanCustomFolder, toggleTheme, undoLast } from "./quick_actions.js";
import { renderReport } from "./report_view.js";
import { afterArrival, refreshDefaults, runScan } from "./scan.js";
import { openSortModal } from "./sort_dialog.js";
import { state } from "./state.js";
import { showToast } from "./toast.js";
import { openWhitelistModal } from "./whitelist_dialog.js";

function wireButtons() {
  const on = (id, handler) => $(id).addEventListener("click", handler);
  const review = (id, open) => on(id, afterArrival(open));
  on("btnScanSystem", () => runScan(null));
  on("btnScanFolder", scanCustomFolder);
  review("btnViewWhitelist", openWhitelistModal);
  review("pillProtected", openWhitelistModal);
  review("btnOpenExtract", openExtractModal);
  review("pillExtractable", openExtractModal);
  review("btnOpenDuplicates", openDuplicatesModal);
  review("pillDuplicates", openDuplicatesModal);
  review("btnOpenCorrupted", openCorruptedModal);
  review("pillCorrupted", openCorruptedModal);
  review("pillHidden", openHiddenModal);
  review("btnOpenSortLang", () => openSortModal("language"));
  review("btnOpenSortFamily", () => openSortModal("family"));
  on("btnUndoLast", undoLast);
  on("btnHistory", openHistoryModal);
  on("btnOpenGlyphdock", openInGlyphdock);
}

async function start() {
  initLanguageSelect();
  wireModalFrame();
  wireProgress();
  $("btnThemeToggle").addEventListener("click", toggleTheme);
  wireButtons();
  applyTranslations();
  try {
    await refreshDefaults();
  } catch (err) {
    // Without defaults the dialogs start with empty folder fields; the system scan still runs.
    showToast(errorText(err), true);
  }
  await runScan(null);
}

// i18n.js announces a new language; the report on screen follows it.
document.addEventListener("kernwell:language", () => {
  if (state.shownReport) renderReport(state.shownReport);
});

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
else start();

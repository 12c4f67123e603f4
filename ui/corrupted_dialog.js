// The corrupted dialog: every file that failed inspection, for archive or removal.
import { fileWithSize, fontSortKey, nameKey, reviewRow } from "./dialog_parts.js";
import { openReviewedActionModal } from "./reviewed_action_dialog.js";
import { state } from "./state.js";
import { showToast } from "./toast.js";

function corruptedRow(f) {
  return reviewRow({
    checkboxClass: f.protected ? null : "cor-chk",
    spacer: true,
    path: f.path,
    titleHtml: fileWithSize(f),
    pillText: f.corruption_reason || "Corrupted Binary",
    pillClass: "pill-err",
  });
}

export function openCorruptedModal() {
  const report = state.report;
  if (!report) return;
  const broken = report.corrupted_fonts || [];
  if (broken.length === 0) {
    showToast(t("allHealthy"));
    return;
  }
  openReviewedActionModal(
    "cmd_handle_corrupted",
    `${t("card3Title")} (${broken.length})`,
    t("card3Desc"),
    {
      count: broken.length,
      rowHtml: (i) => corruptedRow(broken[i]),
      isHead: () => false,
      checkable: (i) => !broken[i].protected,
      value: (i) => broken[i].path,
      bytes: (i) => Number(broken[i].size_bytes) || 0,
      searchKey: () => "",
      sortKey: (by, i) => fontSortKey(broken[i], by, (r) => nameKey(r.file_name)),
    },
    "cor-chk",
  );
}

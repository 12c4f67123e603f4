// The duplicates dialog: every duplicate group, its master kept and its protected copies locked.
import { esc, num } from "./format.js";
import { fileWithSize, reviewRow } from "./dialog_parts.js";
import { openReviewedActionModal } from "./reviewed_action_dialog.js";
import { state } from "./state.js";
import { showToast } from "./toast.js";

function duplicateRow(group, item) {
  const base = { path: item.path, titleHtml: fileWithSize(item), spacer: true };
  if (item.path === group.master_path) return reviewRow({ ...base, pillText: "✓ KEEP MASTER", pillClass: "pill-keep" });
  if (item.protected) return reviewRow({ ...base, pillText: "🔒 OS Protected", pillClass: "pill-lock" });
  return reviewRow({ ...base, checkboxClass: "dup-chk", pillText: "DUPLICATE", pillClass: "pill-err" });
}

export function openDuplicatesModal() {
  const report = state.report;
  if (!report) return;
  const groups = report.duplicate_groups || [];
  if (groups.length === 0) {
    showToast(t("noDups"));
    return;
  }
  const list = groups
    .map(
      (g) =>
        `<div class="dup-group-head"><span>${esc(g.display_name)}</span><span>${esc(g.reason)}</span></div>` +
        (g.items || []).map((item) => duplicateRow(g, item)).join(""),
    )
    .join("");
  openReviewedActionModal(
    "cmd_handle_duplicates",
    `${t("card2Title")} (${num(report.duplicate_extra_count)})`,
    t("card2Desc"),
    list,
    "dup-chk",
  );
}

// The corrupted dialog: every file that failed inspection, with how bad its fault is, for archive or removal.
import { esc } from "./format.js";
import { fileWithSize, fontSortKey, nameKey, reviewRow } from "./dialog_parts.js";
import { openReviewedActionModal } from "./reviewed_action_dialog.js";
import { state } from "./state.js";
import { showToast } from "./toast.js";

// Worst first: an unusable font before one that may still open but draws wrong glyphs.
const GRADES = ["unusable", "damaged"];
const GRADE_KEYS = { unusable: "gradeUnusable", damaged: "gradeDamaged" };
const GRADE_PILLS = { unusable: "pill-err", damaged: "pill-warn" };

export function gradeOf(f) {
  return GRADES.includes(f.health_grade) ? f.health_grade : "unusable";
}

// The intact copy keeps serving applications once the bad file is archived.
function titleOf(f) {
  if (!f.intact_copy) return fileWithSize(f);
  const line = esc(t("intactCopy", { path: f.intact_copy }));
  return `${fileWithSize(f)} <span class="ri-intact" title="${line}">${line}</span>`;
}

function corruptedRow(f) {
  const grade = gradeOf(f);
  return reviewRow({
    checkboxClass: f.protected ? null : "cor-chk",
    spacer: true,
    path: f.path,
    titleHtml: titleOf(f),
    leadPill: { text: t(GRADE_KEYS[grade]), cls: `${GRADE_PILLS[grade]} grade-pill` },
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
  const gradeFilter = {
    id: "rvGrade",
    label: t("gradeShow"),
    options: [["all", t("gradeAll")], ...GRADES.map((g) => [g, t(GRADE_KEYS[g])])],
    keep: (value) => (GRADES.includes(value) ? (i) => gradeOf(broken[i]) === value : null),
  };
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
      sortKey: (by, i) =>
        by === "grade" ? GRADES.indexOf(gradeOf(broken[i])) : fontSortKey(broken[i], by, (r) => nameKey(r.file_name)),
    },
    "cor-chk",
    { sorts: [["grade", t("sortGrade")]], filter: gradeFilter },
  );
}

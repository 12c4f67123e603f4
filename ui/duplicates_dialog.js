// The duplicates dialog: every duplicate group, its master kept and its protected copies locked.
import { esc, num } from "./format.js";
import { fileWithSize, fontIndexOf, fontSortKey, nameKey, previewHtml, reviewRow } from "./dialog_parts.js";
import { hideDuplicateCopies } from "./hide_dialog.js";
import { memberPlace } from "./report_loader.js";
import { openReviewedActionModal } from "./reviewed_action_dialog.js";
import { state } from "./state.js";
import { showToast } from "./toast.js";

// The member's place in the report's fonts, for its preview address.
function placeOf(report, group, k) {
  const place = memberPlace(group, k);
  return place >= 0 ? place : fontIndexOf(report, group.items[k].path);
}

// Names of one file (hard links) say so: archiving one of them frees nothing while another stays.
function titleOf(item) {
  const same = item.same_file_as ? ` <span class="ri-muted">• ${esc(t("sameFileAs", { path: item.same_file_as }))}</span>` : "";
  return fileWithSize(item) + same;
}

/**
 * For each item of the group, the key that all names of one file share: the first of them in item order, to
 * which every other name points (the first points to the second). Null for a file with one name.
 */
function fileKeys(group) {
  const items = group.items || [];
  const place = new Map(items.map((x, k) => [x.path, k]));
  return items.map((item, k) => {
    if (!(Number(item.link_count) > 1)) return null;
    const at = item.same_file_as ? place.get(item.same_file_as) : undefined;
    return at !== undefined && at < k ? item.same_file_as : item.path;
  });
}

function duplicateRow(report, group, k) {
  const item = group.items[k];
  const served = item.path === group.served_path ? ` • ${esc(t("visServed"))}` : "";
  const base = {
    path: item.path,
    titleHtml: titleOf(item) + served,
    spacer: true,
    preview: previewHtml(placeOf(report, group, k), item),
  };
  if (item.path === group.master_path) return reviewRow({ ...base, pillText: t("pillKeepMaster"), pillClass: "pill-keep" });
  if (item.protected) return reviewRow({ ...base, pillText: t("pillOsProtected"), pillClass: "pill-lock" });
  return reviewRow({ ...base, checkboxClass: "dup-chk", pillText: t("pillDuplicate"), pillClass: "pill-err" });
}

// The back end's two grouping reasons, in the page's language; the records keep them in English.
const REASON_KEYS = {
  "Exact File Duplicate (SHA-256 Match)": "reasonSha",
  "Name Conflict (Same PostScript / Style Name)": "reasonName",
};

function reasonText(reason) {
  return Object.hasOwn(REASON_KEYS, reason) ? t(REASON_KEYS[reason]) : reason;
}

function groupHead(group) {
  return `<div class="dup-group-head"><span>${esc(group.display_name)}</span><span>${esc(reasonText(group.reason))}</span></div>`;
}

// One entry per group header and per item, in report order: the windowed list's flat view of the groups.
function flatten(groups) {
  const groupOf = [];
  const itemOf = [];
  groups.forEach((g, gi) => {
    groupOf.push(gi);
    itemOf.push(-1);
    (g.items || []).forEach((_, k) => {
      groupOf.push(gi);
      itemOf.push(k);
    });
  });
  return { groupOf: Int32Array.from(groupOf), itemOf: Int32Array.from(itemOf) };
}

export function openDuplicatesModal() {
  const report = state.report;
  if (!report) return;
  const groups = report.duplicate_groups || [];
  if (groups.length === 0) {
    showToast(t("noDups"));
    return;
  }
  const { groupOf, itemOf } = flatten(groups);
  const keysOf = groups.map(fileKeys);
  const item = (i) => groups[groupOf[i]].items[itemOf[i]];
  const isHead = (i) => itemOf[i] < 0;
  const checkable = (i) => !isHead(i) && item(i).path !== groups[groupOf[i]].master_path && !item(i).protected;
  openReviewedActionModal(
    "cmd_handle_duplicates",
    `${t("card2Title")} (${num(report.duplicate_extra_count)})`,
    t("card2Desc"),
    {
      count: groupOf.length,
      rowHtml: (i) => (isHead(i) ? groupHead(groups[groupOf[i]]) : duplicateRow(report, groups[groupOf[i]], itemOf[i])),
      isHead,
      checkable,
      value: (i) => item(i).path,
      bytes: (i) => Number(item(i).size_bytes) || 0,
      searchKey: () => "",
      sortKey: (by, i) => fontSortKey(item(i), by, (r) => nameKey(r.file_name)),
      groupOf: (i) => groupOf[i],
      fileOf: (i) => (isHead(i) ? null : keysOf[groupOf[i]][itemOf[i]]),
      linkCount: (i) => Number(item(i).link_count) || 1,
    },
    "dup-chk",
  );
  // The copies fontconfig does not serve, protected ones too, can be hidden from applications instead.
  document
    .getElementById("rvNone")
    .insertAdjacentHTML("afterend", `<button type="button" id="dupHide" class="btn-cancel">${esc(t("hideExtraCopies"))}</button>`);
  document.getElementById("dupHide").addEventListener("click", hideDuplicateCopies);
}

// The read-only whitelist viewer: every protected font of the last report.
import {
  footerHtml,
  indicesWhere,
  mountReviewList,
  nameKey,
  nameWithStyle,
  previewHtml,
  reviewRow,
  wireCancel,
  wireListControls,
} from "./dialog_parts.js";
import { openModal } from "./modal.js";
import { state } from "./state.js";

function whitelistRow(f, index) {
  return reviewRow({
    path: f.path,
    titleHtml: nameWithStyle(f),
    pillText: `🔒 ${f.protection_reason || "OS Core"}`,
    pillClass: "pill-lock",
    search: whitelistSearch(f),
    preview: previewHtml(index, f),
  });
}

function whitelistSearch(f) {
  return [f.family_name, f.file_name, f.protection_reason || ""].join(" ").toLowerCase();
}

export function openWhitelistModal() {
  const report = state.report;
  if (!report) return;
  const fonts = report.fonts || [];
  const locked = indicesWhere(fonts, (f) => f.protected);
  const list = locked.length ? "" : `<div class="review-item">0</div>`;
  const body =
    `<div class="list-toolbar"><input type="search" id="wlSearch" class="search-input" placeholder="Filter..." spellcheck="false"></div>` +
    `<div id="wlList" class="review-list">${list}</div>`;
  const caption = `<span class="btn-sub">Locked by Kernwell's built-in OS &amp; Adobe whitelist: these fonts are never moved or deleted.</span>`;
  openModal(t("wlLocked", { n: locked.length }), t("heroSub"), body, footerHtml(caption, null));
  wireCancel();
  if (!locked.length) return;
  const rows = mountReviewList("wlList", {
    count: locked.length,
    rowHtml: (i) => whitelistRow(fonts[locked[i]], locked[i]),
    isHead: () => false,
    checkable: () => false,
    value: (i) => fonts[locked[i]].path,
    bytes: (i) => Number(fonts[locked[i]].size_bytes) || 0,
    searchKey: (i) => whitelistSearch(fonts[locked[i]]),
    sortKey: (by, i) => nameKey(fonts[locked[i]].family_name),
  });
  wireListControls(rows, { filterId: "wlSearch" });
}

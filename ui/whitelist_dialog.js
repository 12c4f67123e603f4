// The read-only whitelist viewer: every protected font of the last report.
import { $ } from "./format.js";
import { footerHtml, nameWithStyle, reviewRow, wireCancel, wireFilter } from "./dialog_parts.js";
import { openModal } from "./modal.js";
import { state } from "./state.js";
import { windowRows } from "./windowed_list.js";

export function openWhitelistModal() {
  const report = state.report;
  if (!report) return;
  const locked = (report.fonts || []).filter((f) => f.protected);
  const rows = locked.map((f) =>
    reviewRow({
      path: f.path,
      titleHtml: nameWithStyle(f),
      pillText: `🔒 ${f.protection_reason || "OS Core"}`,
      pillClass: "pill-lock",
      search: [f.family_name, f.file_name, f.protection_reason || ""].join(" ").toLowerCase(),
    }),
  );
  const list = rows.length ? rows.join("") : `<div class="review-item">0</div>`;
  const body =
    `<div class="list-toolbar"><input type="search" id="wlSearch" class="search-input" placeholder="Filter..." spellcheck="false"></div>` +
    `<div id="wlList" class="review-list">${list}</div>`;
  const caption = `<span class="btn-sub">Locked by Kernwell's built-in OS &amp; Adobe whitelist: these fonts are never moved or deleted.</span>`;
  openModal(t("wlLocked", { n: locked.length }), t("heroSub"), body, footerHtml(caption, null));
  wireCancel();
  wireFilter("wlSearch", windowRows($("wlList")));
}

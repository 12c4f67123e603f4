// The undo history: every rollback snapshot, newest first, each with its own undo, so that one that cannot
// be replayed (unreadable, or its folder not mounted) never hides the ones before it.
import { invoke } from "./bridge.js";
import { footerHtml, wireCancel } from "./dialog_parts.js";
import { $, esc, errorText, num } from "./format.js";
import { openModal } from "./modal.js";
import { undoSnapshot } from "./quick_actions.js";
import { showToast } from "./toast.js";

function historyRow(item, index) {
  const detail = item.error
    ? esc(item.error)
    : `${esc(item.created_at)} • ${num(item.file_count)} • ${esc(item.destination_dir)}`;
  const title = esc(item.action_label || item.id);
  const undo = item.error
    ? ""
    : `<button type="button" class="btn-undo history-undo" data-index="${index}">${esc(t("historyUndo"))}</button>`;
  return (
    `<div class="review-item history-item" data-id="${esc(item.id)}">` +
    `<span class="choice-text"><span class="choice-title">${title}</span><span class="btn-sub">${detail}</span></span>${undo}</div>`
  );
}

export async function openHistoryModal() {
  let list;
  try {
    list = await invoke("cmd_list_snapshots");
  } catch (err) {
    showToast(errorText(err), true);
    return;
  }
  const rows = list.length ? list.map(historyRow).join("") : `<div class="review-item">${esc(t("historyEmpty"))}</div>`;
  openModal(t("historyTitle"), t("historySub"), `<div id="historyList" class="review-list">${rows}</div>`, footerHtml("", null));
  wireCancel();
  for (const button of $("historyList").querySelectorAll(".history-undo"))
    button.addEventListener("click", () => undoSnapshot(list[Number(button.dataset.index)].id));
}

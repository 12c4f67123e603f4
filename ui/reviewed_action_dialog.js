// The shared dialog of the duplicates and corrupted flows: archive or, after approval, remove.
import { $, esc, num } from "./format.js";
import {
  checkedRadio,
  choiceCard,
  footerHtml,
  mountReviewList,
  noteOf,
  onRadioChange,
  pathField,
  runDialogOperation,
  selectHtml,
  selectedText,
  sortSelectHtml,
  wireCancel,
  wireListControls,
} from "./dialog_parts.js";
import { wireBrowse } from "./folder_picker.js";
import { closeDialogOf, openModal } from "./modal.js";
import { defaultsField, refreshAndRescan } from "./scan.js";
import { showToast } from "./toast.js";

/**
 * listSpec: the windowed list's entries (see windowed_list.js); its checkable rows carry boxes of class `cls`.
 * extras: `sorts`, further [value, text] sort options; `filter`, a control {id, label, options, keep(value)} that
 * shows only the entries keep(value) accepts (null: all).
 */
export function openReviewedActionModal(command, title, subtitle, listSpec, cls, extras = {}) {
  const filter = extras.filter || null;
  const filterHtml = filter ? selectHtml(filter.id, filter.label, filter.options) : "";
  const body =
    `<div class="choice-grid">` +
    choiceCard(
      "rvCardArchive",
      "rvAction",
      "archive",
      `📦 ${t("optArchive")}`,
      t("archiveCardDesc"),
      true,
    ) +
    choiceCard(
      "rvCardRemove",
      "rvAction",
      "remove",
      `🗑 ${t("optRemove")}`,
      t("removeCardDesc"),
      false,
      "danger",
    ) +
    `</div>` +
    pathField("rvArchiveDirWrap", t("archiveFolder"), "rvArchiveDir", defaultsField("archive_root"), "btnPickRvDir") +
    `<label id="rvDangerBox" class="danger-confirm-box hidden"><input type="checkbox" id="rvConfirmPerm">` +
    `<span>${esc(t("confirmPermLabel"))}</span></label>` +
    `<div class="list-toolbar"><span class="btn-sub">${esc(t("reviewCaption"))}</span>` +
    `<span class="toolbar-btns">${filterHtml}${sortSelectHtml("rvSort", extras.sorts || [])}<button type="button" id="rvAll" class="btn-cancel">${esc(t("all"))}</button>` +
    `<button type="button" id="rvNone" class="btn-cancel">${esc(t("none"))}</button></span></div>` +
    `<div id="rvList" class="review-list"></div>`;
  const caption = `<span id="rvCountLbl" class="btn-sub"></span>`;
  openModal(title, subtitle, body, footerHtml(caption, t("confirmArchiveBtn", { n: 0 })));
  wireCancel();
  const confirm = $("mConfirm");
  let list = null;
  const update = () => updateReviewedAction(list, confirm);
  list = mountReviewList("rvList", { ...listSpec, onChange: update });
  wireListControls(list, { sortId: "rvSort", allId: "rvAll", noneId: "rvNone" });
  if (filter) $(filter.id).addEventListener("change", (e) => list.restrict(filter.keep(e.target.value)));
  $("rvConfirmPerm").addEventListener("change", update);
  onRadioChange("rvAction", update);
  wireBrowse("btnPickRvDir", "rvArchiveDir", true);
  confirm.addEventListener("click", () => confirmReviewedAction(command, list, confirm));
  update();
}

function updateReviewedAction(list, confirm) {
  const n = list.checkedCount;
  const remove = checkedRadio("rvAction") === "remove";
  const approved = $("rvConfirmPerm").checked;
  $("rvCardArchive").classList.toggle("selected", !remove);
  $("rvCardRemove").classList.toggle("selected", remove);
  $("rvArchiveDirWrap").style.display = remove ? "none" : "";
  $("rvDangerBox").classList.toggle("hidden", !remove);
  confirm.classList.toggle("danger-btn", remove);
  confirm.textContent = remove ? t("confirmRemoveBtn", { n }) : t("confirmArchiveBtn", { n });
  confirm.disabled = n === 0 || (remove && !approved);
  $("rvCountLbl").textContent = selectedText(list);
}

async function confirmReviewedAction(command, list, confirm) {
  const args = {
    paths: list.checkedValues(),
    action: checkedRadio("rvAction"),
    archiveDir: $("rvArchiveDir").value.trim(),
    confirmPermanent: $("rvConfirmPerm").checked,
  };
  // Every file failed: nothing to undo and no folder to open; the dialog stays with the user's choices.
  const verb = args.action === "remove" ? "Removed" : "Archived";
  const result = await runDialogOperation(confirm, command, args, verb, () => {
    if (confirm.isConnected) updateReviewedAction(list, confirm);
  });
  if (!result) return;
  closeDialogOf(confirm);
  await refreshAndRescan();
  const n = num(result.processed_count);
  const message =
    args.action === "remove"
      ? `✓ Removed ${n} reviewed files.${noteOf(result)}`
      : `✓ Archived ${n} files safely (Undo available).${noteOf(result)}`;
  showToast(message, false, result.destination_dir || null);
}

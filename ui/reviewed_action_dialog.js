// The shared dialog of the duplicates and corrupted flows: archive or, after approval, remove.
import { invoke } from "./bridge.js";
import { $, errorText, esc, num } from "./format.js";
import {
  checkedPaths,
  checkedRadio,
  choiceCard,
  footerHtml,
  noteOf,
  onRadioChange,
  pathField,
  setAllChecks,
  wireCancel,
} from "./dialog_parts.js";
import { wireBrowse } from "./folder_picker.js";
import { closeDialogOf, openModal } from "./modal.js";
import { defaultsField, refreshAndRescan } from "./scan.js";
import { showToast } from "./toast.js";
import { windowRows } from "./windowed_list.js";

export function openReviewedActionModal(command, title, subtitle, listHtml, cls) {
  const body =
    `<div class="choice-grid">` +
    choiceCard(
      "rvCardArchive",
      "rvAction",
      "archive",
      `📦 ${t("optArchive")}`,
      "1-Click Undo snapshot saved automatically. Zero permanent loss.",
      true,
    ) +
    choiceCard(
      "rvCardRemove",
      "rvAction",
      "remove",
      `🗑 ${t("optRemove")}`,
      "Requires explicit approval checkbox below before unlocking.",
      false,
      "danger",
    ) +
    `</div>` +
    pathField("rvArchiveDirWrap", "Archive Folder:", "rvArchiveDir", defaultsField("archive_root"), "btnPickRvDir") +
    `<label id="rvDangerBox" class="danger-confirm-box hidden"><input type="checkbox" id="rvConfirmPerm">` +
    `<span>${esc(t("confirmPermLabel"))}</span></label>` +
    `<div class="list-toolbar"><span class="btn-sub">Review every checked file before confirming:</span>` +
    `<span class="toolbar-btns"><button type="button" id="rvAll" class="btn-cancel">${esc(t("all"))}</button>` +
    `<button type="button" id="rvNone" class="btn-cancel">${esc(t("none"))}</button></span></div>` +
    `<div id="rvList" class="review-list">${listHtml}</div>`;
  const caption = `<span id="rvCountLbl" class="btn-sub"></span>`;
  openModal(title, subtitle, body, footerHtml(caption, t("confirmArchiveBtn", { n: 0 })));
  wireCancel();
  windowRows($("rvList"));
  const confirm = $("mConfirm");
  const update = () => updateReviewedAction(cls, confirm);
  $("rvList").addEventListener("change", update);
  $("rvConfirmPerm").addEventListener("change", update);
  onRadioChange("rvAction", update);
  $("rvAll").addEventListener("click", () => {
    setAllChecks("rvList", cls, true);
    update();
  });
  $("rvNone").addEventListener("click", () => {
    setAllChecks("rvList", cls, false);
    update();
  });
  wireBrowse("btnPickRvDir", "rvArchiveDir", true);
  confirm.addEventListener("click", () => confirmReviewedAction(command, cls, confirm));
  update();
}

function updateReviewedAction(cls, confirm) {
  const n = $("rvList").querySelectorAll(`input.${cls}:checked`).length;
  const remove = checkedRadio("rvAction") === "remove";
  const approved = $("rvConfirmPerm").checked;
  $("rvCardArchive").classList.toggle("selected", !remove);
  $("rvCardRemove").classList.toggle("selected", remove);
  $("rvArchiveDirWrap").style.display = remove ? "none" : "";
  $("rvDangerBox").classList.toggle("hidden", !remove);
  confirm.classList.toggle("danger-btn", remove);
  confirm.textContent = remove ? t("confirmRemoveBtn", { n }) : t("confirmArchiveBtn", { n });
  confirm.disabled = n === 0 || (remove && !approved);
  $("rvCountLbl").textContent = `${n} selected`;
}

async function confirmReviewedAction(command, cls, confirm) {
  const args = {
    paths: checkedPaths("rvList", cls),
    action: checkedRadio("rvAction"),
    archiveDir: $("rvArchiveDir").value.trim(),
    confirmPermanent: $("rvConfirmPerm").checked,
  };
  confirm.disabled = true;
  let result;
  try {
    result = await invoke(command, args);
  } catch (err) {
    showToast(errorText(err), true);
    if (confirm.isConnected) updateReviewedAction(cls, confirm);
    return;
  }
  closeDialogOf(confirm);
  await refreshAndRescan();
  const n = num(result.processed_count);
  const message =
    args.action === "remove"
      ? `✓ Removed ${n} reviewed files.${noteOf(result)}`
      : `✓ Archived ${n} files safely (Undo available).${noteOf(result)}`;
  showToast(message, false, result.destination_dir || null);
}

// The extract dialog: review the unused fonts and copy or move them into the export folder.
import { $, esc, fmtSize, num, stripTags } from "./format.js";
import {
  checkedRadio,
  choiceCard,
  fontSortKey,
  footerHtml,
  indicesWhere,
  mountReviewList,
  nameWithStyle,
  noteOf,
  onRadioChange,
  pathField,
  previewHtml,
  reviewRow,
  runDialogOperation,
  selectedText,
  sortSelectHtml,
  wireCancel,
  wireListControls,
} from "./dialog_parts.js";
import { wireBrowse } from "./folder_picker.js";
import { openHideModal, visibilityLabel } from "./hide_dialog.js";
import { closeDialogOf, openModal } from "./modal.js";
import { defaultsField, refreshAndRescan } from "./scan.js";
import { state } from "./state.js";
import { showToast } from "./toast.js";

function extractSearch(f) {
  return [f.family_name, f.canonical_family, f.file_name, f.primary_language, visibilityLabel(f)].join(" ").toLowerCase();
}

function extractRow(f, index) {
  return reviewRow({
    checkboxClass: "ex-chk",
    path: f.path,
    titleHtml: nameWithStyle(f),
    pathLine: `${f.path} • ${fmtSize(f.size_bytes)}`,
    pillText: [f.primary_language, f.canonical_family, visibilityLabel(f)].filter(Boolean).join(" · "),
    pillClass: "pill-lang",
    search: extractSearch(f),
    preview: previewHtml(index, f),
  });
}



function extractOrgOptions() {
  const options = [
    ["language", `${t("orgByLang")} (Arabic/, Latin/, CJK/...)`],
    ["family", `${t("orgByFam")} (Arial/, Times/, Futura/, Cairo/...)`],
    ["language_family", `${t("orgByBoth")} (Arabic/Cairo/, Latin/Futura/...)`],
    ["flat", "Flat Folder (All fonts directly inside For_Glyphdock/)"],
  ];
  return options
    .map(([value, text], i) => `<option value="${value}"${i === 0 ? " selected" : ""}>${esc(text)}</option>`)
    .join("");
}

export function openExtractModal() {
  const report = state.report;
  if (!report) return;
  const fonts = report.fonts || [];
  const candidates = indicesWhere(fonts, (f) => !f.protected && !f.corrupted);
  if (candidates.length === 0) {
    showToast(stripTags(t("heroHealthClean")));
    return;
  }
  const body =
    pathField(
      null,
      "Destination Folder (For Glyphdock):",
      "exDest",
      state.lastExportDir || defaultsField("export_for_glyphdock"),
      "btnPickExDest",
    ) +
    `<div class="choice-grid">` +
    choiceCard(
      "exCardCopy",
      "exMode",
      "copy",
      "Safe Copy First (Keep OS Intact)",
      t("copyCardDesc"),
      true,
    ) +
    choiceCard(
      "exCardMove",
      "exMode",
      "move",
      "Move & Clean OS (1-Click Undo Saved)",
      t("moveCardDesc"),
      false,
    ) +
    `</div>` +
    `<div class="field"><label class="field-label" for="exOrgSelect">Folder Organization:</label>` +
    `<select id="exOrgSelect" class="path-input">${extractOrgOptions()}</select></div>` +
    `<div class="list-toolbar"><input type="search" id="exSearch" class="search-input" placeholder="Filter by family, filename, language..." spellcheck="false">` +
    `<span class="toolbar-btns">${sortSelectHtml("exSort")}<button type="button" id="exAll" class="btn-cancel">${esc(t("all"))}</button>` +
    `<button type="button" id="exNone" class="btn-cancel">${esc(t("none"))}</button>` +
    `<button type="button" id="exHide" class="btn-cancel">${esc(t("btnHideChecked"))}</button></span></div>` +
    `<div id="exList" class="review-list"></div>`;
  const caption = `<span id="exCountLbl" class="btn-sub"></span>`;
  openModal(`${t("card1Title")} (${candidates.length})`, t("card1Desc"), body, footerHtml(caption, t("btnExtract")));
  wireCancel();
  wireBrowse("btnPickExDest", "exDest", true);
  onRadioChange("exMode");
  const confirm = $("mConfirm");
  const font = (i) => fonts[candidates[i]];
  const recount = () => {
    $("exCountLbl").textContent = selectedText(list);
    confirm.disabled = list.checkedCount === 0;
  };
  const list = mountReviewList("exList", {
    count: candidates.length,
    rowHtml: (i) => extractRow(font(i), candidates[i]),
    isHead: () => false,
    checkable: () => true,
    value: (i) => font(i).path,
    bytes: (i) => Number(font(i).size_bytes) || 0,
    searchKey: (i) => extractSearch(font(i)),
    sortKey: (by, i) => fontSortKey(font(i), by),
    onChange: recount,
  });
  wireListControls(list, { filterId: "exSearch", sortId: "exSort", allId: "exAll", noneId: "exNone" });
  recount();
  $("exHide").addEventListener("click", () => {
    const checked = new Set(list.checkedValues());
    openHideModal(t("hideTitle"), fonts.filter((f) => checked.has(f.path)));
  });
  confirm.addEventListener("click", () => confirmExtract(confirm, list));
}

async function confirmExtract(confirm, list) {
  const args = {
    paths: list.checkedValues(),
    destinationDir: $("exDest").value.trim(),
    mode: checkedRadio("exMode"),
    organizeBy: $("exOrgSelect").value,
  };
  const result = await runDialogOperation(confirm, "cmd_extract_unused", args, "Extracted", () => {
    confirm.disabled = !confirm.isConnected || list.checkedCount === 0;
  });
  if (!result) return;
  state.lastExportDir = result.destination_dir;
  closeDialogOf(confirm);
  await refreshAndRescan();
  showToast(
    `✓ Extracted ${num(result.processed_count)} fonts safely for Glyphdock!${noteOf(result)}`,
    false,
    result.destination_dir || null,
  );
}

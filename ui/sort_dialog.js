// The sort dialog: organise the scanned fonts or any folder by language and/or family.
import { $, errorText, esc, num } from "./format.js";
import {
  checkedRadio,
  choiceCard,
  footerHtml,
  onRadioChange,
  pathField,
  previewHtml,
  runDialogOperation,
  wireCancel,
} from "./dialog_parts.js";
import { wireBrowse } from "./folder_picker.js";
import { closeDialogOf, openModal } from "./modal.js";
import { watchPreviews } from "./previews.js";
import { defaultsField, refreshDefaults } from "./scan.js";
import { showToast } from "./toast.js";
import { state } from "./state.js";

function chipCount(entry) {
  return num(entry.non_protected_count) || num(entry.count);
}

// Each chip previews one font of its folder: the first sortable font of that language or family.
function chipsHtml(entries, nameKey, fontsByName) {
  return entries
    .map((e) => {
      const index = fontsByName.has(e[nameKey]) ? fontsByName.get(e[nameKey]) : -1;
      const font = index >= 0 ? state.report.fonts[index] : null;
      return `<span class="lang-chip">📁 ${esc(e[nameKey])}/ <b>${chipCount(e)}</b>${previewHtml(index, font)}</span>`;
    })
    .join("");
}

// The first sortable font of each chip's folder, in one pass that ends once every chip has its font: a map of
// every family of a large report (133,000 at 150,000 fonts) held the dialog's opening for about 100 ms.
function firstFontBy(report, field, entries, nameKey) {
  const wanted = new Set(entries.map((e) => e[nameKey]));
  const first = new Map();
  const fonts = report ? report.fonts || [] : [];
  for (let i = 0; i < fonts.length && first.size < wanted.size; i += 1) {
    const f = fonts[i];
    if (!f.protected && !f.corrupted && wanted.has(f[field]) && !first.has(f[field])) first.set(f[field], i);
  }
  return first;
}

function watchChips() {
  watchPreviews($("sortPreviewChips").querySelectorAll(".font-preview"), $("modalBody"));
}

const SORT_PREVIEW_LABELS = {
  family: "Top Detected Font Families Preview:",
  language_family: "Language → Family Folders Preview:",
  language: "Detected Language Folders Preview:",
};

function sortDestFor(org) {
  return defaultsField(org === "family" ? "sorted_by_family" : "sorted_by_language");
}

export function openSortModal(org) {
  const report = state.report;
  const languages = report ? report.language_breakdown || [] : [];
  const families = report ? (report.family_breakdown || []).slice(0, 18) : [];
  const langChips = chipsHtml(languages, "language", firstFontBy(report, "primary_language", languages, "language"));
  const famChips = chipsHtml(families, "family", firstFontBy(report, "canonical_family", families, "family"));
  const scannedCount = report ? num(report.extractable_count) : 0;
  const openingChips = org === "family" ? famChips || langChips : langChips;
  const openingLabel = org === "family" ? SORT_PREVIEW_LABELS.family : SORT_PREVIEW_LABELS.language;
  const body =
    `<div class="choice-grid three">` +
    choiceCard("orgLangCard", "sortOrg", "language", t("orgByLang"), t("orgByLangDesc"), org === "language") +
    choiceCard("orgFamCard", "sortOrg", "family", t("orgByFam"), t("orgByFamDesc"), org === "family") +
    choiceCard(
      "orgBothCard",
      "sortOrg",
      "language_family",
      t("orgByBoth"),
      t("orgByBothDesc"),
      org === "language_family",
    ) +
    `</div><div class="choice-grid">` +
    choiceCard(
      "srcScannedCard",
      "sortSrc",
      "scanned",
      `Current Scanned Fonts (${scannedCount})`,
      t("sortScannedDesc"),
      true,
    ) +
    choiceCard(
      "srcFolderCard",
      "sortSrc",
      "folder",
      "Pick Any Custom Font Folder",
      t("sortFolderDesc"),
      false,
    ) +
    `</div>` +
    pathField(
      "customSrcRow",
      "Source Folder:",
      "sortSourceFolder",
      "",
      "btnPickSortSrc",
      "Select folder with .ttf / .otf fonts...",
    ) +
    pathField(null, "Output Folder:", "sortDestDir", sortDestFor(org), "btnPickSortDest") +
    `<div class="choice-grid">` +
    choiceCard(
      "sortCopyCard",
      "sortMode",
      "copy",
      "Safe Copy (Keep Originals)",
      t("sortCopyDesc"),
      true,
    ) +
    choiceCard(
      "sortMoveCard",
      "sortMode",
      "move",
      "Move Into Folders (With Undo)",
      t("sortMoveDesc"),
      false,
    ) +
    `</div>` +
    `<div class="field"><span id="previewChipsLabel" class="field-label">${esc(openingLabel)}</span>` +
    `<div id="sortPreviewChips" class="chip-row">${openingChips}</div></div>`;
  const caption = `<span class="btn-sub">Zero overwrites — duplicate filenames auto-numbered</span>`;
  openModal(t("sortModalTitle"), t("sortModalSub"), body, footerHtml(caption, t("confirmSortBtn")));
  $("customSrcRow").style.display = "none";
  wireCancel();
  onRadioChange("sortOrg", (value) => {
    $("sortDestDir").value = sortDestFor(value);
    $("previewChipsLabel").textContent = SORT_PREVIEW_LABELS[value];
    const chips = value === "family" ? famChips : langChips;
    $("sortPreviewChips").innerHTML = chips || `<span class="ri-muted">Run scan first</span>`;
    watchChips();
  });
  onRadioChange("sortSrc", (value) => {
    $("customSrcRow").style.display = value === "folder" ? "" : "none";
  });
  onRadioChange("sortMode");
  wireBrowse("btnPickSortSrc", "sortSourceFolder", false);
  wireBrowse("btnPickSortDest", "sortDestDir", true);
  watchChips();
  const confirm = $("mConfirm");
  confirm.addEventListener("click", () => confirmSort(confirm, report));
}

function sortablePaths(report) {
  return (report.fonts || []).filter((f) => !f.protected && !f.corrupted).map((f) => f.path);
}

async function confirmSort(confirm, report) {
  const kind = checkedRadio("sortSrc");
  const args = {
    paths: kind === "scanned" && report ? sortablePaths(report) : [],
    sourceFolder: kind === "folder" ? $("sortSourceFolder").value.trim() : null,
    destinationDir: $("sortDestDir").value.trim(),
    mode: checkedRadio("sortMode"),
    organizeBy: checkedRadio("sortOrg"),
  };
  if (kind === "folder" && !args.sourceFolder) {
    showToast("Please select a source folder first.", true);
    return;
  }
  const result = await runDialogOperation(confirm, "cmd_sort_by_language", args, "Organized", () => {
    confirm.disabled = false;
  });
  if (!result) return;
  closeDialogOf(confirm);
  try {
    await refreshDefaults();
  } catch (err) {
    showToast(errorText(err), true);
  }
  showToast(
    `✓ Organized ${num(result.processed_count)} fonts cleanly (${args.organizeBy})!`,
    false,
    result.destination_dir || null,
  );
}

// Hiding fonts from applications and showing them again: Kernwell's fontconfig rules, no font file touched.
import { $, esc, num } from "./format.js";
import {
  fileWithSize,
  footerHtml,
  mountReviewList,
  noteOf,
  reviewRow,
  runDialogOperation,
  selectedText,
  wireCancel,
  wireListControls,
} from "./dialog_parts.js";
import { invoke } from "./bridge.js";
import { closeDialogOf, openModal } from "./modal.js";
import { refreshAndRescan } from "./scan.js";
import { state } from "./state.js";
import { showToast } from "./toast.js";

const VISIBILITY_KEYS = { hidden: "lblHidden", rejected: "visRejected", dot_name: "visDotName", outside: "visOutside" };

// Why applications do not get a font, or an empty text when they do (or when fontconfig could not be asked).
export function visibilityLabel(font) {
  const key = VISIBILITY_KEYS[font.app_visibility];
  return key ? t(key) : "";
}

// A path Kernwell hides that the report on screen does not hold still gets a row of its own.
function recordFor(path, byPath) {
  return byPath.get(path) || { path, file_name: path.split("/").pop(), size_bytes: 0, primary_language: "" };
}

function fontRow(f, checkboxClass) {
  return reviewRow({
    checkboxClass,
    path: f.path,
    titleHtml: fileWithSize(f),
    pillText: f.protected ? t("pillOsProtected") : f.primary_language || "",
    pillClass: f.protected ? "pill-lock" : "pill-lang",
    search: `${f.family_name || ""} ${f.file_name} ${f.primary_language || ""}`.toLowerCase(),
  });
}

// A checked list of fonts, the one confirm button sending the checked paths to command.
function openFontList({ title, subtitle, fonts, toolbarHtml = "", confirmKey, command, extraArgs, verb, done }) {
  const body =
    toolbarHtml +
    `<div class="list-toolbar"><span class="btn-sub">${esc(t("reviewCaption"))}</span>` +
    `<span class="toolbar-btns"><button type="button" id="hdAll" class="btn-cancel">${esc(t("all"))}</button>` +
    `<button type="button" id="hdNone" class="btn-cancel">${esc(t("none"))}</button></span></div>` +
    `<div id="hdList" class="review-list"></div>`;
  openModal(title, subtitle, body, footerHtml(`<span id="hdCountLbl" class="btn-sub"></span>`, t(confirmKey, { n: 0 })));
  wireCancel();
  const confirm = $("mConfirm");
  const recount = () => {
    $("hdCountLbl").textContent = selectedText(list);
    confirm.textContent = t(confirmKey, { n: list.checkedCount });
    confirm.disabled = list.checkedCount === 0;
  };
  const list = mountReviewList("hdList", {
    count: fonts.length,
    rowHtml: (i) => fontRow(fonts[i], "hd-chk"),
    isHead: () => false,
    checkable: () => true,
    value: (i) => fonts[i].path,
    bytes: (i) => Number(fonts[i].size_bytes) || 0,
    searchKey: (i) => fonts[i].file_name.toLowerCase(),
    sortKey: (by, i) => fonts[i].file_name,
    onChange: recount,
  });
  wireListControls(list, { allId: "hdAll", noneId: "hdNone" });
  recount();
  confirm.addEventListener("click", async () => {
    const args = { paths: list.checkedValues(), ...extraArgs };
    const result = await runDialogOperation(confirm, command, args, verb, () => {
      confirm.disabled = !confirm.isConnected || list.checkedCount === 0;
    });
    if (!result) return;
    closeDialogOf(confirm);
    await refreshAndRescan();
    showToast(`${t(done, { n: num(result.processed_count) })}${noteOf(result)}`);
  });
  return list;
}

// Offers the given fonts, all checked, to be hidden from applications.
export function openHideModal(title, fonts) {
  if (fonts.length === 0) {
    showToast(t("nothingToHide"));
    return;
  }
  openFontList({
    title: `${title} (${fonts.length})`,
    subtitle: t("hideSub"),
    fonts,
    confirmKey: "confirmHideBtn",
    command: "cmd_hide_fonts",
    extraArgs: {},
    verb: "Hidden",
    done: "hiddenDone",
  });
}

function reportFonts() {
  return (state.report && state.report.fonts) || [];
}

export function hideScript(language) {
  openHideModal(`${t("hideTitle")}: ${language}`, reportFonts().filter((f) => f.primary_language === language));
}

export function hideFamily(family) {
  openHideModal(`${t("hideTitle")}: ${family}`, reportFonts().filter((f) => f.canonical_family === family));
}

// The copies of each duplicate group that fontconfig does not serve, protected ones too: they cannot be
// archived, but they can be hidden.
export function hideDuplicateCopies() {
  const groups = (state.report && state.report.duplicate_groups) || [];
  const copies = [];
  for (const group of groups) {
    const kept = group.served_path || group.master_path;
    for (const item of group.items || []) if (typeof item === "object" && item.path !== kept) copies.push(item);
  }
  openHideModal(t("hideExtraCopies"), copies);
}

function choiceOptions(entries, key) {
  return entries.map((e) => `<option value="${esc(e[key])}">${esc(e[key])} (${num(e.count)})</option>`).join("");
}

// Where the files lie that fontconfig offers applications but the scan does not inspect.
function fontconfigOnly(report) {
  const n = num(report && report.fontconfig_only_count);
  if (n === 0) return "";
  const folders = (report.fontconfig_only_folders || []).slice(0, 5);
  return (
    `<div class="field"><span id="hdFcOnly" class="field-label">${esc(t("fcOnlyNote", { n }))}</span>` +
    folders.map((f) => `<div class="mini-preview">${esc(f.folder)} (${num(f.count)})</div>`).join("") +
    `</div>`
  );
}

function hideToolbar(report) {
  const langs = (report && report.language_breakdown) || [];
  const fams = (report && report.family_breakdown) || [];
  return (
    `<div class="field"><label class="field-label" for="hdScript">${esc(t("hideScriptLabel"))}</label>` +
    `<div class="path-row"><select id="hdScript" class="path-input">${choiceOptions(langs, "language")}</select>` +
    `<button type="button" id="hdHideScript" class="btn-cancel">${esc(t("btnHide"))}</button></div></div>` +
    `<div class="field"><label class="field-label" for="hdFamily">${esc(t("hideFamilyLabel"))}</label>` +
    `<div class="path-row"><select id="hdFamily" class="path-input">${choiceOptions(fams, "family")}</select>` +
    `<button type="button" id="hdHideFamily" class="btn-cancel">${esc(t("btnHide"))}</button></div></div>` +
    `<div class="field"><button type="button" id="hdHideCopies" class="btn-cancel">${esc(t("hideExtraCopies"))}</button></div>` +
    fontconfigOnly(report)
  );
}

// The fonts Kernwell hides, to be shown again, and the ways to hide more: a writing system of the language
// breakdown, a family, the extra copies of the duplicate groups.
export async function openHiddenModal() {
  let listed;
  try {
    listed = await invoke("cmd_list_hidden", {});
  } catch (err) {
    showToast(String(err), true);
    return;
  }
  const byPath = new Map(reportFonts().map((f) => [f.path, f]));
  const fonts = (listed.files || []).map((p) => recordFor(p, byPath));
  openFontList({
    title: `${t("hiddenTitle")} (${fonts.length})`,
    subtitle: t("hiddenSub"),
    fonts,
    toolbarHtml: hideToolbar(state.report),
    confirmKey: "confirmShowBtn",
    command: "cmd_show_fonts",
    extraArgs: { all: false },
    verb: "Shown",
    done: "shownDone",
  });
  $("hdHideScript").addEventListener("click", () => hideScript($("hdScript").value));
  $("hdHideFamily").addEventListener("click", () => hideFamily($("hdFamily").value));
  $("hdHideCopies").addEventListener("click", hideDuplicateCopies);
}

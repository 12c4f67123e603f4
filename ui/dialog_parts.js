// Building blocks of the dialogs: footer, choice cards, path fields, review rows and their wiring.
import { invoke } from "./bridge.js";
import { $, errorText, esc, fmtSize } from "./format.js";
import { closeModal } from "./modal.js";
import { previewHtml, unwatchPreviews, watchPreviews } from "./previews.js";
import { endOperationProgress, operationBarHtml } from "./progress.js";
import { state } from "./state.js";
import { showToast } from "./toast.js";
import { mountList } from "./windowed_list.js";

export function footerHtml(captionHtml, confirmLabel) {
  const confirm =
    confirmLabel === null
      ? ""
      : `<button type="button" id="mConfirm" class="btn-confirm">${esc(confirmLabel)}</button>`;
  const cancelLabel = confirmLabel === null ? t("close") : t("cancel");
  const bar = confirmLabel === null ? "" : operationBarHtml();
  return (
    `<span class="foot-caption">${captionHtml}${bar}</span>` +
    `<span class="foot-actions"><button type="button" id="mCancel" class="btn-cancel">${esc(cancelLabel)}</button>${confirm}</span>`
  );
}

export function wireCancel() {
  $("mCancel").addEventListener("click", closeModal);
}

export function choiceCard(id, name, value, title, desc, checked, extraClass = "") {
  const classes = ["choice-card", extraClass, checked ? "selected" : ""].filter(Boolean).join(" ");
  return (
    `<label id="${id}" class="${classes}"><input type="radio" name="${name}" value="${value}"${checked ? " checked" : ""}>` +
    `<span class="choice-text"><span class="choice-title">${esc(title)}</span><span class="choice-desc">${esc(desc)}</span></span></label>`
  );
}

export function pathField(wrapId, label, inputId, value, buttonId, placeholder = "") {
  const wrap = wrapId ? ` id="${wrapId}"` : "";
  const hint = placeholder ? ` placeholder="${esc(placeholder)}"` : "";
  return (
    `<div class="field"${wrap}><label class="field-label" for="${inputId}">${esc(label)}</label>` +
    `<div class="path-row"><input type="text" id="${inputId}" class="path-input" value="${esc(value)}"${hint} spellcheck="false">` +
    `<button type="button" id="${buttonId}" class="btn-cancel">${esc(t("browse"))}</button></div></div>`
  );
}

export function checkedRadio(name) {
  const radio = document.querySelector(`#modalBody input[name="${name}"]:checked`);
  return radio ? radio.value : null;
}

// Moves the class `selected` to the card whose radio is checked.
function syncChoiceCards(name) {
  for (const radio of document.querySelectorAll(`#modalBody input[name="${name}"]`)) {
    radio.closest(".choice-card").classList.toggle("selected", radio.checked);
  }
}

export function onRadioChange(name, handler) {
  for (const radio of document.querySelectorAll(`#modalBody input[name="${name}"]`)) {
    radio.addEventListener("change", () => {
      syncChoiceCards(name);
      if (handler) handler(radio.value);
    });
  }
}

// A row that can be selected is a label, so a click anywhere on it toggles its checkbox.
export function reviewRow({
  checkboxClass = null,
  spacer = false,
  path,
  titleHtml,
  pathLine = path,
  pillText,
  pillClass,
  search = null,
  preview = "",
  leadPill = null,
}) {
  const key = search === null ? "" : ` data-search="${esc(search)}"`;
  const tag = checkboxClass ? "label" : "div";
  let left = "";
  if (checkboxClass) left = `<input type="checkbox" class="${checkboxClass}" value="${esc(path)}" checked>`;
  else if (spacer) left = `<span class="chk-space"></span>`;
  return (
    `<${tag} class="review-item"${key}>${left}<span class="ri-text"><span class="ri-title">${titleHtml}</span>` +
    `<span class="ri-path">${esc(pathLine)}</span></span>${preview}` +
    (leadPill ? `<span class="review-pill ${leadPill.cls}">${esc(leadPill.text)}</span>` : "") +
    `<span class="review-pill ${pillClass}">${esc(pillText)}</span></${tag}>`
  );
}

export { previewHtml };

// An empty subfamily shows no parentheses.
export function nameWithStyle(font) {
  const style = font.subfamily_name ? ` <span class="ri-muted">(${esc(font.subfamily_name)})</span>` : "";
  return `${esc(font.family_name)}${style}`;
}

export function fileWithSize(font) {
  return `${esc(font.file_name)} <span class="ri-muted">• ${esc(fmtSize(font.size_bytes))}</span>`;
}

export function noteOf(result) {
  const notes = result.notes || [];
  return notes.length ? ` — ${notes[0]}` : "";
}

/** Nothing handled and something failed: the operation did nothing the user asked for. */
export function nothingDone(result) {
  return Number(result.processed_count) === 0 && Number(result.failed_count) > 0;
}

export function failureText(verb, result) {
  const notes = result.notes || [];
  const reason = notes.length ? ` — ${notes[0]}` : "";
  return `✗ ${verb} 0 files: ${Number(result.failed_count)} failed${reason}`;
}

/**
 * Runs a dialog's operation with its Confirm button held down. Gives the result, or null once an error
 * toast is shown: the call failed, or every file failed (`verb` names the action in that toast). The dialog
 * then stays with the user's choices, and `reenable` gives the button back.
 */
export async function runDialogOperation(confirm, command, args, verb, reenable) {
  confirm.disabled = true;
  let result;
  try {
    result = await invoke(command, args);
  } catch (err) {
    endOperationProgress();
    showToast(errorText(err), true);
    reenable();
    return null;
  }
  endOperationProgress();
  if (nothingDone(result)) {
    showToast(failureText(verb, result), true);
    reenable();
    return null;
  }
  return result;
}

/** Mounts a windowed review list into the element `listId`; its model is kept in `state.lists`. */
export function mountReviewList(listId, source) {
  const container = $(listId);
  const list = mountList(container, {
    ...source,
    onRows(added, removed) {
      unwatchPreviews(removed);
      watchPreviews(added, container);
    },
  });
  state.lists[listId] = list;
  return list;
}

export function selectedText(list) {
  return t("selectedSize", { n: list.checkedCount, size: fmtSize(list.checkedBytes) });
}

/** extra: further [value, text] options after the four every list offers. */
export function sortSelectHtml(id, extra = []) {
  const options = [
    ["report", t("sortReport")],
    ["name", t("sortName")],
    ["size", t("sortSize")],
    ["folder", t("sortFolder")],
    ...extra,
  ];
  return selectHtml(id, t("sortBy"), options);
}

/** A list control: options are [value, text] pairs, the first selected. */
export function selectHtml(id, label, options) {
  return (
    `<select id="${id}" class="search-input sort-select" aria-label="${esc(label)}" title="${esc(label)}">` +
    options.map(([value, text]) => `<option value="${esc(value)}">${esc(text)}</option>`).join("") +
    `</select>`
  );
}

export function wireListControls(list, { filterId = null, sortId = null, allId, noneId }) {
  if (filterId) $(filterId).addEventListener("input", (e) => list.filter(e.target.value.trim().toLowerCase()));
  if (sortId) $(sortId).addEventListener("change", (e) => list.sort(e.target.value));
  if (allId) $(allId).addEventListener("click", () => list.setAll(true));
  if (noneId) $(noneId).addEventListener("click", () => list.setAll(false));
}

/** The places in `fonts` of the records that `keep` accepts, in report order. */
export function indicesWhere(fonts, keep) {
  const found = [];
  for (let i = 0; i < fonts.length; i += 1) if (keep(fonts[i])) found.push(i);
  return Int32Array.from(found);
}

// Duplicate groups and corrupted entries are copies of records of `fonts`; previews need their place there.
const placesByReport = new WeakMap();
export function fontIndexOf(report, path) {
  let places = placesByReport.get(report);
  if (!places) {
    places = new Map();
    (report.fonts || []).forEach((f, i) => places.set(f.path, i));
    placesByReport.set(report, places);
  }
  const place = places.get(path);
  return place === undefined ? -1 : place;
}

export function fontSortKey(f, by, nameOf = (r) => `${nameKey(r.family_name)}\u0000${nameKey(r.subfamily_name)}`) {
  if (by === "size") return Number(f.size_bytes) || 0;
  if (by === "folder") {
    // The folder, then the file name: the path split after its last slash, each part lower-cased.
    const path = String(f.path || "");
    const cut = path.lastIndexOf("/") + 1;
    return [path.slice(0, cut).toLowerCase(), path.slice(cut).toLowerCase()];
  }
  return nameOf(f);
}

export function nameKey(text) {
  return String(text || "").toLowerCase();
}

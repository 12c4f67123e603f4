// Building blocks of the dialogs: footer, choice cards, path fields, review rows and their wiring.
import { $, esc, fmtSize } from "./format.js";
import { closeModal } from "./modal.js";

export function footerHtml(captionHtml, confirmLabel) {
  const confirm =
    confirmLabel === null
      ? ""
      : `<button type="button" id="mConfirm" class="btn-confirm">${esc(confirmLabel)}</button>`;
  const cancelLabel = confirmLabel === null ? t("close") : t("cancel");
  return (
    `<span class="foot-caption">${captionHtml}</span>` +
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
}) {
  const key = search === null ? "" : ` data-search="${esc(search)}"`;
  const tag = checkboxClass ? "label" : "div";
  let left = "";
  if (checkboxClass) left = `<input type="checkbox" class="${checkboxClass}" value="${esc(path)}" checked>`;
  else if (spacer) left = `<span class="chk-space"></span>`;
  return (
    `<${tag} class="review-item"${key}>${left}<span class="ri-text"><span class="ri-title">${titleHtml}</span>` +
    `<span class="ri-path">${esc(pathLine)}</span></span>` +
    `<span class="review-pill ${pillClass}">${esc(pillText)}</span></${tag}>`
  );
}

export function nameWithStyle(font) {
  return `${esc(font.family_name)} <span class="ri-muted">(${esc(font.subfamily_name)})</span>`;
}

export function fileWithSize(font) {
  return `${esc(font.file_name)} <span class="ri-muted">• ${esc(fmtSize(font.size_bytes))}</span>`;
}

export function noteOf(result) {
  const notes = result.notes || [];
  return notes.length ? ` — ${notes[0]}` : "";
}

export function setAllChecks(listId, cls, checked) {
  for (const box of $(listId).querySelectorAll(`input.${cls}`)) box.checked = checked;
}

export function checkedPaths(listId, cls) {
  return Array.from($(listId).querySelectorAll(`input.${cls}:checked`), (box) => box.value);
}

export function wireFilter(inputId, rows) {
  $(inputId).addEventListener("input", (e) => rows.filter(e.target.value.trim().toLowerCase()));
}

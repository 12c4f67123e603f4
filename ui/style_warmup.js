// Text laid out for the first time in a font size or weight the page has not used yet costs the web view a
// font lookup of about 30 ms (fontconfig matches the font list against every installed font), and a glyph the
// font lacks (the dialogs' emoji) a fallback search: a dialog's first opening met a dozen of them at once, about
// 150 ms. Once a report is on screen, the page lays out hidden specimens of the dialogs' markup, one text at a
// time in tasks of their own, so that the first dialog opens as fast as later ones.
import {
  choiceCard,
  footerHtml,
  nameWithStyle,
  pathField,
  reviewRow,
  sortSelectHtml,
} from "./dialog_parts.js";
import { $, esc } from "./format.js";

// A task lays out specimens until it has run this long; one specimen's lookup takes up to about 35 ms.
const TASK_MS = 2;
// The pause between tasks, so that clicks and frames come first.
const PAUSE_MS = 20;

let started = false;

// One of each kind of text the dialogs show, built by the same helpers, with the texts of the page's language.
function specimenHtml() {
  const font = { family_name: "Kernwell", subfamily_name: "Bold", file_name: "Kernwell-Bold.ttf", size_bytes: 1 };
  const row = (pillText, pillClass, checkboxClass = null) =>
    reviewRow({
      checkboxClass,
      spacer: !checkboxClass,
      path: "/usr/share/fonts/Kernwell-Bold.ttf",
      titleHtml: nameWithStyle(font),
      pillText,
      pillClass,
      search: "",
    });
  const card = (title, desc, extra = "") => choiceCard("", "kwWarm", "a", title, desc, true, extra);
  return (
    `<div class="choice-grid three">${card(t("orgByLang"), t("orgByLangDesc"))}</div>` +
    `<div class="choice-grid">${card(`📦 ${t("optArchive")}`, "Archive")}${card(`🗑 ${t("optRemove")}`, "Remove", "danger")}</div>` +
    pathField(null, "Destination Folder:", "", "/home", "") +
    `<div class="field"><label class="field-label">Folder Organization:</label><select class="path-input"><option>Flat Folder</option></select></div>` +
    `<label class="danger-confirm-box"><input type="checkbox"><span>${esc(t("confirmPermLabel"))}</span></label>` +
    `<div class="list-toolbar"><input type="search" class="search-input" placeholder="Filter..."><span class="btn-sub">${esc(t("reviewCaption"))}</span>` +
    `<span class="toolbar-btns">${sortSelectHtml("")}<button type="button" class="btn-cancel">${esc(t("all"))}</button></span></div>` +
    `<div class="review-list"><div class="wl-sizer"><div class="dup-group-head"><span>Kernwell</span><span>Same content</span></div>` +
    row(`🔒 OS Core`, "pill-lock") +
    row("Latin · Kernwell", "pill-lang", "kw-warm") +
    row(t("pillKeepMaster"), "pill-keep") +
    row(t("pillDuplicate"), "pill-err", "kw-warm") +
    `</div></div>` +
    `<div class="field"><span class="field-label">Preview:</span><div class="chip-row"><span class="lang-chip">📁 Latin/ <b>1</b></span></div></div>`
  );
}

// The modal's frame as the page has it, without ids, holding the specimens.
function specimenPanel() {
  const panel = $("modalBackdrop").firstElementChild.cloneNode(true);
  const part = (cls) => panel.querySelector(`.${cls}`);
  if (part("modal-title")) part("modal-title").textContent = t("card1Title");
  if (part("modal-subtitle")) part("modal-subtitle").textContent = t("card1Desc");
  if (part("modal-body")) part("modal-body").innerHTML = specimenHtml();
  if (part("modal-foot")) part("modal-foot").innerHTML = footerHtml(`<span class="btn-sub">0 selected</span>`, t("btnExtract"));
  // The page finds its own elements by id (the operation bar among them): a specimen must never answer.
  for (const el of [panel, ...panel.querySelectorAll("[id], [for]")]) {
    el.removeAttribute("id");
    el.removeAttribute("for");
  }
  return panel;
}

const CONTROLS = new Set(["INPUT", "SELECT", "BUTTON", "TEXTAREA"]);

// Each text and each form control alone inside bare copies of its ancestors: one font to look up per specimen.
function specimens(root) {
  const found = new Map();
  const chainFor = (leaf) => {
    let node = leaf.cloneNode(CONTROLS.has(leaf.nodeName));
    let signature = leaf.nodeType === Node.TEXT_NODE ? `"${leaf.data}"` : leaf.outerHTML;
    for (let up = leaf.parentElement; up; up = up.parentElement) {
      const copy = up.cloneNode(false);
      copy.append(node);
      node = copy;
      signature = `${up.nodeName}.${up.className}>${signature}`;
      if (up === root) break;
    }
    if (!found.has(signature)) found.set(signature, node);
  };
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeType === Node.TEXT_NODE) {
      if (node.data.trim() && !CONTROLS.has(node.parentElement.nodeName) && !node.parentElement.closest("select")) chainFor(node);
    } else if (CONTROLS.has(node.nodeName)) {
      chainFor(node);
    }
  }
  return [...found.values()];
}

function hiddenHost() {
  const host = document.createElement("div");
  host.setAttribute("aria-hidden", "true");
  host.inert = true;
  host.style.cssText = "position:fixed;left:-10000px;top:0;width:900px;visibility:hidden;pointer-events:none;contain:layout";
  document.body.append(host);
  return host;
}

/** Once per page, when it is idle after a report: the dialogs' fonts, looked up ahead of their first opening. */
export function warmDialogStyles() {
  if (started || !$("modalBackdrop")) return;
  started = true;
  const queue = specimens(specimenPanel());
  const host = hiddenHost();
  const step = () => {
    const start = performance.now();
    while (queue.length && performance.now() - start < TASK_MS) {
      const specimen = queue.shift();
      host.append(specimen);
      void specimen.getBoundingClientRect().height;
      specimen.remove();
    }
    if (queue.length) setTimeout(step, PAUSE_MS);
    else host.remove();
  };
  setTimeout(step, PAUSE_MS);
}

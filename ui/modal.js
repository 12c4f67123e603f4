// The review modal's frame, shared by every dialog: it takes the focus, keeps Tab inside, makes the
// page behind inert, and on closing gives back the dialog's lists, previews and the opener's focus.
import { $ } from "./format.js";
import { releasePreviews } from "./previews.js";
import { state } from "./state.js";

const FOCUSABLE = "button, input, select, textarea, a[href], [tabindex]:not([tabindex='-1'])";
let opener = null;

function isOpen() {
  return !$("modalBackdrop").classList.contains("hidden");
}

// The dialog's controls, then the toast's buttons: a toast shown over the dialog stays reachable.
function focusables() {
  const inDialog = Array.from($("modalBackdrop").querySelectorAll(FOCUSABLE));
  const inToast = Array.from($("toast").querySelectorAll("button"));
  return [...inDialog, ...inToast].filter((el) => !el.disabled && el.getClientRects().length > 0);
}

function releaseLists() {
  for (const list of Object.values(state.lists)) list.destroy();
  state.lists = {};
  releasePreviews();
}

export function openModal(title, subtitle, bodyHtml, footerHtml) {
  if (!isOpen()) opener = document.activeElement;
  releaseLists();
  $("modalTitle").textContent = title;
  $("modalSubtitle").textContent = subtitle;
  $("modalBody").innerHTML = bodyHtml;
  $("modalFooter").innerHTML = footerHtml;
  $("modalBackdrop").classList.remove("hidden");
  $("appShell").inert = true;
  document.body.classList.add("modal-open");
  const first = focusables().find((el) => $("modalBody").contains(el)) || focusables()[0];
  if (first) focusAtStart(first);
}

// Focus selects a text field's whole text and scrolls to its end; a path must show its start.
function focusAtStart(el) {
  el.focus();
  if (!el.matches("input[type=text], input[type=search]")) return;
  el.setSelectionRange(0, 0);
  el.scrollLeft = 0;
}

export function closeModal() {
  const wasOpen = isOpen();
  $("modalBackdrop").classList.add("hidden");
  $("appShell").inert = false;
  document.body.classList.remove("modal-open");
  releaseLists();
  $("modalBody").replaceChildren();
  $("modalFooter").replaceChildren();
  if (wasOpen && opener && opener.isConnected) opener.focus();
  opener = null;
}

// A late answer closes the modal only while it still shows the dialog that sent the command.
export function closeDialogOf(confirmButton) {
  if (confirmButton.isConnected) closeModal();
}

// Tab and Shift+Tab walk the dialog's controls in a ring.
function trapTab(e) {
  const items = focusables();
  if (items.length === 0) {
    e.preventDefault();
    return;
  }
  const at = items.indexOf(document.activeElement);
  const next = e.shiftKey ? (at <= 0 ? items.length - 1 : at - 1) : at === items.length - 1 ? 0 : at + 1;
  e.preventDefault();
  items[next].focus();
}

export function wireModalFrame() {
  const backdrop = $("modalBackdrop");
  $("btnCloseModal").addEventListener("click", closeModal);
  backdrop.addEventListener("click", (e) => {
    if (e.target === backdrop) closeModal();
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && isOpen()) closeModal();
    else if (e.key === "Tab" && isOpen()) trapTab(e);
  });
}

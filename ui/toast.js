// The one toast banner: a new toast replaces the one on screen and hides itself after a while.
import { invoke } from "./bridge.js";
import { $, esc } from "./format.js";

const TOAST_MS = 9000;
let toastTimer = null;

export function showToast(message, isError = false, folder = null) {
  const el = $("toast");
  el.className = isError ? "toast error" : "toast";
  const open = folder ? `<button type="button" class="toast-btn" data-act="open">${esc(t("openFolder"))}</button>` : "";
  el.innerHTML =
    `<span class="toast-msg">${esc(message)}</span>` +
    `<span class="toast-actions">${open}<button type="button" class="toast-btn" data-act="dismiss">✕</button></span>`;
  const openBtn = el.querySelector('[data-act="open"]');
  if (openBtn) openBtn.addEventListener("click", () => invoke("cmd_open_folder", { path: folder }).catch(() => {}));
  el.querySelector('[data-act="dismiss"]').addEventListener("click", () => el.classList.add("hidden"));
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => el.classList.add("hidden"), TOAST_MS);
}

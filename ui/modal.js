// The review modal's frame, shared by every dialog.
import { $ } from "./format.js";

export function openModal(title, subtitle, bodyHtml, footerHtml) {
  $("modalTitle").textContent = title;
  $("modalSubtitle").textContent = subtitle;
  $("modalBody").innerHTML = bodyHtml;
  $("modalFooter").innerHTML = footerHtml;
  $("modalBackdrop").classList.remove("hidden");
}

export function closeModal() {
  $("modalBackdrop").classList.add("hidden");
}

// A late answer closes the modal only while it still shows the dialog that sent the command.
export function closeDialogOf(confirmButton) {
  if (confirmButton.isConnected) closeModal();
}

export function wireModalFrame() {
  const backdrop = $("modalBackdrop");
  $("btnCloseModal").addEventListener("click", closeModal);
  backdrop.addEventListener("click", (e) => {
    if (e.target === backdrop) closeModal();
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape") closeModal();
  });
}

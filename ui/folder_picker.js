// The native folder chooser, reached through the shell's dialog bridge.
import { $, errorText } from "./format.js";
import { showToast } from "./toast.js";

export async function pickFolder(startFolder) {
  const request = { directory: true, defaultPath: startFolder ? startFolder : null, title: null };
  try {
    const handlers = window.webkit && window.webkit.messageHandlers;
    if (!handlers || !handlers.kernwellDialog) throw "the folder dialog is not available";
    const answer = JSON.parse(await handlers.kernwellDialog.postMessage(request));
    if (typeof answer === "string" && answer) return answer;
    if (answer && typeof answer.path === "string" && answer.path) return answer.path;
    return null;
  } catch (err) {
    showToast(`Folder dialog error: ${errorText(err)}`, true);
    return null;
  }
}

export function wireBrowse(buttonId, inputId, startFromField) {
  $(buttonId).addEventListener("click", async () => {
    const input = $(inputId);
    const folder = await pickFolder(startFromField ? input.value : null);
    if (folder) input.value = folder;
  });
}

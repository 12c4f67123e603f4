#pragma once

#include <webkit2/webkit2.h>

namespace kernwell {

// Serves window.webkit.messageHandlers.kernwellDialog.postMessage({directory, defaultPath, title}) with a
// native select-folder dialog; the reply is the chosen folder as JSON text, or "null" when cancelled.
void attach_folder_dialog(WebKitUserContentManager* manager, WebKitWebView* view);

}  // namespace kernwell

#pragma once

#include <webkit2/webkit2.h>

namespace kernwell {

// Serves window.webkit.messageHandlers.kernwell.postMessage({cmd, args}) through the command layer.
void attach_command_bridge(WebKitUserContentManager* manager, WebKitWebView* view);

}  // namespace kernwell

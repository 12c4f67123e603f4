#pragma once

#include <webkit2/webkit2.h>

#include "app/window/gtk/main_window.h"

namespace kernwell {

// Serves window.webkit.messageHandlers.kernwell.postMessage({cmd, args, reportParts}) through the command
// layer. With reportParts a scan's report stays in the shell as the delivered report, and the page receives
// {report_id, fonts, slices} to fetch it from kernwell://app/report/.
void attach_command_bridge(WebKitUserContentManager* manager, WebKitWebView* view, ShellState& shell);

}  // namespace kernwell

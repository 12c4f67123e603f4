#pragma once

#include <webkit2/webkit2.h>

#include "app/window/gtk/main_window.h"

namespace kernwell {

// A web context whose local storage persists under $XDG_DATA_HOME/kernwell and that serves the embedded page.
WebKitWebContext* create_web_context(ShellState& shell);

}  // namespace kernwell

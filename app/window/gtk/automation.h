#pragma once

#include "app/window/gtk/main_window.h"

namespace kernwell {

// Lets WebKitWebDriver drive the program: each session's browsing context is a main window of its own.
void allow_automation(ShellState& shell);

}  // namespace kernwell

#pragma once

#include <webkit2/webkit2.h>

namespace kernwell {

// What the windows share: one web context, and the count that ends the program with the last window.
struct ShellState {
    WebKitWebContext* context = nullptr;
    int open_windows = 0;
};

// Opens the main window with its own view, bridge and folder dialog, showing the embedded page.
WebKitWebView* open_main_window(ShellState& shell, bool controlled_by_automation);

}  // namespace kernwell

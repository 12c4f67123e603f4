#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "app/commands/report_parts.h"
#include "app/commands/running_calls.h"
#include "app/window/gtk/painting_policy.h"

namespace kernwell {

// The last scan report the window delivered in parts: what the page fetches and previews read. Replacing it
// frees the one before.
struct DeliveredReport {
    unsigned long long id = 0;
    std::shared_ptr<const ReportParts> parts;
};

// What the windows share: one web context, the calls still running on workers, the delivered report, and the
// views that hear progress.
struct ShellState {
    GtkApplication* application = nullptr;
    bool automation = false;
    bool started = false;
    bool held = false;  // the application runs until the last window closes
    WebKitWebContext* context = nullptr;
    int open_windows = 0;
    RunningCalls calls;
    DeliveredReport report;
    unsigned long long last_report_id = 0;
    std::vector<WebKitWebView*> views;
    guint progress_timer = 0;
    bool paints_directly = false;  // decided once, before GTK starts
    HiddenOpenGl hidden_open_gl;   // until the web context exists
};

// Opens the main window with its own view, bridge and folder dialog, showing the embedded page.
WebKitWebView* open_main_window(ShellState& shell, bool controlled_by_automation);

}  // namespace kernwell

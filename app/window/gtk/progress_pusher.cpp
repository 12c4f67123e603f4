#include "app/window/gtk/progress_pusher.h"

#include "app/window/gtk/script_reply.h"
#include "app/window/progress_event.h"

namespace kernwell {

namespace {

// 10 a second: the page's bar moves smoothly, and a late frame still leaves at least 5.
constexpr guint push_interval_ms = 100;

void push_detail(ShellState& shell, const std::string& detail) {
    const std::string script = progress_event_script(detail);
    for (WebKitWebView* view : shell.views)
        if (shows_app_page(view))
            webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                nullptr);
}

// Reads only the calls' atomics: nothing here touches the file system.
gboolean push_progress(gpointer data) {
    auto& shell = *static_cast<ShellState*>(data);
    for (const auto& call : shell.calls.running())
        if (auto detail = progress_detail_json(*call, false)) push_detail(shell, *detail);
    return G_SOURCE_CONTINUE;
}

}  // namespace

void start_progress_pusher(ShellState& shell) {
    if (shell.progress_timer == 0)
        shell.progress_timer = g_timeout_add(push_interval_ms, push_progress, &shell);
}

void stop_progress_pusher(ShellState& shell) {
    if (shell.progress_timer != 0) g_source_remove(shell.progress_timer);
    shell.progress_timer = 0;
}

void push_final_progress(ShellState& shell, const CallControl& call) {
    if (auto detail = progress_detail_json(call, true)) push_detail(shell, *detail);
}

}  // namespace kernwell

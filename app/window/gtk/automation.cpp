/*
 * Opens the program to WebDriver sessions through a chain of signals: allow_automation listens for
 * a session on the web context, the session is told the application's name and version, and each
 * request for a web view then opens a main window. The shell's address travels through as plain
 * signal data, so the shell must outlive these handlers.
 */
#include "app/window/gtk/automation.h"

namespace kernwell {

namespace {

// WebDriver matches this name and version against the session's browserName capability.
constexpr const char* automation_name = "Kernwell";

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return open_main_window(*static_cast<ShellState*>(data), true);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, automation_name);
    webkit_application_info_set_version(info, KERNWELL_VERSION_MAJOR, KERNWELL_VERSION_MINOR,
                                        KERNWELL_VERSION_PATCH);
    webkit_automation_session_set_application_info(session, info);
    // The session holds its own reference, so ours is released here.
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void allow_automation(ShellState& shell) {
    webkit_web_context_set_automation_allowed(shell.context, TRUE);
    g_signal_connect(shell.context, "automation-started", G_CALLBACK(on_automation_started), &shell);
}

}  // namespace kernwell

#include "app/window/gtk/shell.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "app/window/gtk/application_id.h"
#include "app/window/gtk/automation.h"
#include "app/window/gtk/main_window.h"
#include "app/window/gtk/page_fonts.h"
#include "app/window/gtk/painting_policy.h"
#include "app/window/gtk/progress_pusher.h"
#include "app/window/gtk/web_context.h"
#include "core/child_environment.h"

namespace kernwell {

namespace {

bool open_display() {
    // gtk_init_check fails quietly without a display, so the reason is written here.
    if (gtk_init_check(nullptr, nullptr)) return true;
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        std::fputs("error while running Kernwell: no display to open (DISPLAY is not set)\n", stderr);
    else
        std::fprintf(stderr, "error while running Kernwell: cannot open display %s\n", display);
    return false;
}

// Matching the style sheet's families through every installed font cost seconds at each new size: GTK here
// and the web processes, which take the environment when they start, use the page's own faces instead.
void use_page_fonts() {
    auto config = prepare_page_fonts();
    if (config)
        use_own_fontconfig_file(*config);
    else
        std::fprintf(stderr, "kernwell: the page keeps the user's font configuration: %s\n",
                     config.error().c_str());
}

// Only the first instance starts up; a second start of the program only activates it.
void on_startup(GApplication*, gpointer data) {
    auto& shell = *static_cast<ShellState*>(data);
    shell.context = create_web_context(shell);
    allow_open_gl(shell.hidden_open_gl);
    start_progress_pusher(shell);
}

void on_activate(GApplication* application, gpointer data) {
    auto& shell = *static_cast<ShellState*>(data);
    if (shell.started) {
        // A second start: the open window comes to the front instead of a second one that could run
        // operations against it.
        if (GList* windows = gtk_application_get_windows(shell.application))
            gtk_window_present(GTK_WINDOW(windows->data));
        return;
    }
    shell.started = true;
    g_application_hold(application);
    shell.held = true;
    if (shell.automation)
        allow_automation(shell);
    else
        open_main_window(shell, false);
}

GtkApplication* new_application(ShellState& shell, GApplicationFlags flags) {
    GtkApplication* application = gtk_application_new(application_id, flags);
    g_signal_connect(application, "startup", G_CALLBACK(on_startup), &shell);
    g_signal_connect(application, "activate", G_CALLBACK(on_activate), &shell);
    return application;
}

// Window tests start many programs side by side, each with its own WebDriver session: they must not join.
GtkApplication* make_application(ShellState& shell) {
    GtkApplication* application =
        new_application(shell, shell.automation ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    // Registering finds a running instance, or makes this one the instance that later starts find.
    if (g_application_register(G_APPLICATION(application), nullptr, &error)) return application;
    std::fprintf(stderr, "kernwell: running as a window of its own: %s\n", error->message);
    g_error_free(error);
    g_object_unref(application);
    return new_application(shell, G_APPLICATION_NON_UNIQUE);
}

// Scans are cancelled and operations finish the file in hand; their answers are then delivered to nobody.
void finish_running_calls(ShellState& shell) {
    shell.calls.stop_all();
    shell.calls.wait_until_idle();
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

}  // namespace

int run_window(bool automation) {
    // Before GTK starts: WM_CLASS and the Wayland app id come from the program name.
    g_set_prgname(application_id);
    // Windows without a title of their own (the folder chooser) show the human name, not the app id.
    g_set_application_name("Kernwell");
    const bool direct = paints_directly();
    HiddenOpenGl hidden_open_gl = leave_open_gl_unloaded(direct);
    use_page_fonts();
    if (!open_display()) return 1;
    // GTK's start set the class from the name with a capital first letter; the desktop entry has the app id.
    gdk_set_program_class(application_id);
    ShellState shell;
    shell.paints_directly = direct;
    shell.hidden_open_gl = hidden_open_gl;
    shell.automation = automation;
    shell.application = make_application(shell);
    const int status = g_application_run(G_APPLICATION(shell.application), 0, nullptr);
    finish_running_calls(shell);
    stop_progress_pusher(shell);
    if (shell.context != nullptr) g_object_unref(shell.context);
    g_object_unref(shell.application);
    return status;
}

}  // namespace kernwell

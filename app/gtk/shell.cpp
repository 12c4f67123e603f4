/*
 * Runs the window program from display check to shutdown. Under automation no window is opened
 * here, only permission is set up. gtk_main blocks until the loop is quit, and the progress pusher
 * is stopped before the context is released.
 */
#include "app/gtk/shell.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "app/gtk/automation.h"
#include "app/gtk/main_window.h"
#include "app/gtk/progress_pusher.h"
#include "app/gtk/web_context.h"

namespace kernwell {

int run_window(bool automation) {
    // gtk_init_check fails quietly without a display, so the reason is written here.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        // An empty DISPLAY is reported like a missing one.
        if (display == nullptr || *display == '\0')
            std::fputs("error while running Kernwell: no display to open (DISPLAY is not set)\n", stderr);
        else
            std::fprintf(stderr, "error while running Kernwell: cannot open display %s\n", display);
        return 1;
    }
    ShellState shell;
    shell.context = create_web_context(shell);
    start_progress_pusher(shell);
    if (automation)
        allow_automation(shell);
    else
        open_main_window(shell, false);
    gtk_main();
    stop_progress_pusher(shell);
    g_object_unref(shell.context);
    return 0;
}

}  // namespace kernwell

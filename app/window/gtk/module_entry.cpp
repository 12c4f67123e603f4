#include "app/window/gtk/shell.h"

// The one symbol the executable looks up when it opens the window.
extern "C" __attribute__((visibility("default"))) int kernwell_run_window(int automation) {
    return kernwell::run_window(automation != 0);
}

/*
 * Opens nothing: prints an error and returns status 1.
 */
#include "app/gtk_shell.h"

#include <cstdio>

namespace kernwell {

int run_window(bool) {
    std::fputs("error while running Kernwell: the window is not built yet\n", stderr);
    return 1;
}

}  // namespace kernwell

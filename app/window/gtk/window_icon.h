#pragma once

#include <gtk/gtk.h>

namespace kernwell {

// Gives the window the program's icon: the installed theme icon of the app id when there is one, else the
// icon embedded with the page.
void set_window_icon(GtkWindow* window);

}  // namespace kernwell

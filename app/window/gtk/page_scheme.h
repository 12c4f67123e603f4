#pragma once

#include <webkit2/webkit2.h>

#include "app/window/gtk/main_window.h"

namespace kernwell {

// Serves under kernwell://app/ every embedded page file, the delivered report's parts and previews of its
// fonts (see report_address.h); any other address answers 404.
void register_page_scheme(WebKitWebContext* context, ShellState& shell);

}  // namespace kernwell

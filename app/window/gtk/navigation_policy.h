#pragma once

#include <webkit2/webkit2.h>

namespace kernwell {

// Keeps the view on the app's own page: navigation elsewhere is refused and no new window opens.
void confine_to_app_page(WebKitWebView* view);

}  // namespace kernwell

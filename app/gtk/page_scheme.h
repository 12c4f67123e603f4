#pragma once

#include <webkit2/webkit2.h>

namespace kernwell {

// Serves the six embedded page files under kernwell://app/; any other address answers 404.
void register_page_scheme(WebKitWebContext* context);

}  // namespace kernwell

#pragma once

#include <webkit2/webkit2.h>

namespace kernwell {

// A web context whose local storage persists under $XDG_DATA_HOME/kernwell and that serves the embedded page.
WebKitWebContext* create_web_context();

}  // namespace kernwell

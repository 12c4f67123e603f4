#pragma once

#include <webkit2/webkit2.h>

namespace kernwell {

// Turns off the web view's accelerated compositing where OpenGL could only run in software.
void choose_painting(WebKitSettings* settings);

}  // namespace kernwell

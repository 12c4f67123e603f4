#pragma once

#include <webkit2/webkit2.h>

namespace kernwell {

// Turns off the web view's accelerated compositing where OpenGL could only run in software.
// KERNWELL_PAINTING=composited keeps WebKit's own choice, =direct turns compositing off anywhere.
void choose_painting(WebKitSettings* settings);

}  // namespace kernwell

#pragma once

#include <webkit2/webkit2.h>

namespace kernwell {

// True when the page is painted without compositing: KERNWELL_PAINTING=direct, or (unless
// KERNWELL_PAINTING=composited) no GPU that the user may open, where OpenGL could only run in software.
bool paints_directly();

// Turns off the web view's accelerated compositing when the page is painted directly.
void choose_painting(WebKitSettings* settings, bool direct);

// Which of the variables that keep OpenGL unloaded the program set itself (a variable the user set stays).
struct HiddenOpenGl {
    bool gdk_gl = false;
    bool egl_vendors = false;
};

// Painting directly, the window's process never draws with OpenGL, yet GTK's display and WebKit's context
// would load Mesa's driver (and LLVM with it) only to ask what it supports. Called before GTK starts, this
// keeps both from finding an OpenGL driver; call allow_open_gl() once the web context exists, before any web
// process starts, which needs OpenGL and inherits the environment.
HiddenOpenGl leave_open_gl_unloaded(bool direct);
void allow_open_gl(HiddenOpenGl& hidden);

}  // namespace kernwell

#include "app/window/gtk/painting_policy.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace kernwell {

namespace {

// A GPU is reachable through a DRM render node the user may open; without one, Mesa draws OpenGL on the CPU.
bool has_render_node() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("renderD") && access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
    }
    return false;
}

// GDK_GL=disable keeps GTK 3 from probing GLX for its visuals; an EGL vendor list that names no vendor keeps
// libglvnd from loading Mesa when WebKit asks which buffers the display can share.
constexpr const char* gdk_gl = "GDK_GL";
constexpr const char* egl_vendors = "__EGL_VENDOR_LIBRARY_FILENAMES";

// True when this call set the variable; one the user set stays as it is.
bool set_unless_present(const char* name, const char* value) {
    return std::getenv(name) == nullptr && setenv(name, value, 0) == 0;
}

}  // namespace

bool paints_directly() {
    const char* chosen = std::getenv("KERNWELL_PAINTING");
    const std::string_view choice = chosen != nullptr ? chosen : "";
    if (choice == "composited") return false;
    return choice == "direct" || !has_render_node();
}

// Composited through software OpenGL, every frame with a dialog open cost the page's process over 100 ms of
// blending on all cores, and entering compositing mode a second or more; painting the changed area directly
// on the CPU draws the same page within a frame.
void choose_painting(WebKitSettings* settings, bool direct) {
    if (direct)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// Both run on the window's thread while GTK and WebKit start, before the shell starts threads of its own.
HiddenOpenGl leave_open_gl_unloaded(bool direct) {
    if (!direct) return {};
    return {set_unless_present(gdk_gl, "disable"), set_unless_present(egl_vendors, "/dev/null")};
}

void allow_open_gl(HiddenOpenGl& hidden) {
    if (hidden.gdk_gl) unsetenv(gdk_gl);
    if (hidden.egl_vendors) unsetenv(egl_vendors);
    hidden = {};
}

}  // namespace kernwell

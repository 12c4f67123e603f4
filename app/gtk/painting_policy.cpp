#include "app/gtk/painting_policy.h"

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

}  // namespace

// Composited through software OpenGL, every frame with a dialog open cost the page's process over 100 ms of
// blending on all cores, and entering compositing mode a second or more; painting the changed area directly on
// the CPU draws the same page within a frame.
void choose_painting(WebKitSettings* settings) {
    const char* chosen = std::getenv("KERNWELL_PAINTING");
    const std::string_view choice = chosen != nullptr ? chosen : "";
    if (choice == "composited") return;
    if (choice == "direct" || !has_render_node())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace kernwell

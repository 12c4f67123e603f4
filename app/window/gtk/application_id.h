#pragma once

namespace kernwell {

// The app id: the GtkApplication's name on the session bus, the program name behind WM_CLASS and the Wayland
// app id, the icon name; the desktop entry carries the same.
inline constexpr const char* application_id = "com.brisvane.Kernwell";

}  // namespace kernwell

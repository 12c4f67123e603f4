#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/records.h"

namespace kernwell {

// True when the font must be neither moved nor deleted: its record says so, the protection rules match the
// path as given or as the file system resolves it (so "//usr/share/fonts/…" or a "../" detour cannot slip
// past), or its folder is or lies in a protected folder by device and inode (a bind mount of one).
bool must_stay_in_place(const FontRecord& record, const std::string& path);

// True for "/" and for paths in the operating system's own folders (/etc, /usr, /boot, …), where no font of
// the user's lies, except the local font folder /usr/local/share/fonts. path is absolute and normalised.
bool is_system_path(const std::string& path);

// The refusal for a folder that an operation would write into when it lies inside a protected font folder or
// a system folder, as written, once links and ".." are resolved, or by the device and inode of it or of a
// folder it lies in; nothing when it may be written.
std::optional<std::string> protected_folder_refusal(const std::filesystem::path& folder);

}  // namespace kernwell

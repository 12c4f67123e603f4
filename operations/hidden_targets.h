#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/file_handle.h"

// Where Kernwell's fontconfig file goes: the user's own fontconfig folder, and the folder of each installed
// Flatpak application, whose sandbox reads its own configuration and sees the host's fonts under other paths.
namespace kernwell {

struct RulesTarget {
    std::filesystem::path folder;    // a conf.d folder
    std::optional<std::string> app;  // the Flatpak application's id, or nothing for the user's own folder
};

// $XDG_CONFIG_HOME/fontconfig/conf.d (~/.config when unset, empty or relative), read by Debian's
// 50-user.conf.
std::filesystem::path user_fontconfig_folder();
// The user's own folder first, then ~/.var/app/APP/config/fontconfig/conf.d for every APP that is a folder.
std::vector<RulesTarget> rules_targets();

// Opens the target's folder, creating what is missing; below ~/.var/app/APP no link is followed.
std::expected<FileHandle, std::error_code> open_target_folder(const RulesTarget& target, bool create);

// True when path names Kernwell's file in one of the folders of rules_targets(): all that undo writes.
bool is_rules_file_path(const std::filesystem::path& path);

// True when path names Kernwell's file of a Flatpak application that is no longer installed: nothing is left
// to put back there.
bool is_removed_app_rules_file(const std::filesystem::path& path);

// The paths a sandbox gives the host's font files: /run/host/fonts for /usr/share/fonts,
// /run/host/local-fonts for /usr/local/share/fonts and /run/host/user-fonts for the user's font folder
// ($XDG_DATA_HOME/fonts, or ~/.fonts when that does not exist). Each path is kept too, for applications given
// the host's folders as they are; nothing when the path is outside those folders.
std::optional<std::string> sandbox_path(const std::string& host_path);

}  // namespace kernwell

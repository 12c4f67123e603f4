#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// The xdg-user-dirs folders named in user-dirs.dirs, read the way xdg-user-dir reads them.
namespace kernwell {

// The folder that `contents` (a user-dirs.dirs text) gives for `key` (e.g. "XDG_DOCUMENTS_DIR"): a value
// "$HOME/…" is taken below home, an absolute one as it is, any other form is ignored; the last line wins.
std::optional<std::filesystem::path> user_dir_from(std::string_view contents, std::string_view key,
                                                   const std::filesystem::path& home);

// The same read from $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when unset, empty or relative).
std::optional<std::filesystem::path> user_dir(std::string_view key, const std::filesystem::path& home);

}  // namespace kernwell

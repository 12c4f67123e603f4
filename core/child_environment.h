#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kernwell {

// The window points fontconfig at a configuration of its own for its page; the user's own value (or none)
// is kept in this variable for the programs it starts.
inline constexpr const char* kUserFontconfigFile = "KERNWELL_USER_FONTCONFIG_FILE";

// Makes `config` this process's font configuration (and that of the web processes it starts), keeping the
// user's FONTCONFIG_FILE for child_environment. Call before any thread starts.
void use_own_fontconfig_file(const std::string& config);

// The user's own FONTCONFIG_FILE while the window has put its own in its place: empty when the user had
// none; nothing when the process uses the user's configuration as it is (the command line).
std::optional<std::string> user_fontconfig_file();

// The environment a started program gets: `environment` with the user's own FONTCONFIG_FILE back in place
// of the window's, so that fc-cache, xdg-open and the file manager see the user's fonts as before.
std::vector<std::string> child_environment(const char* const* environment);

// Pointers into `entries`, ending in nullptr, as posix_spawn takes them.
std::vector<char*> environment_pointers(std::vector<std::string>& entries);

}  // namespace kernwell

#pragma once

#include <string>
#include <vector>

namespace kernwell {

// Serves every command-line form except opening the window; the process exit status.
int run_command_line(const std::vector<std::string>& args);

// True when these arguments open the window (none, or only --automation).
bool opens_window(const std::vector<std::string>& args);

}  // namespace kernwell

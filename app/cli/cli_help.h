#pragma once

#include <string_view>

namespace kernwell {

// The --help text of one command ("extract", "duplicates", …), or the overview for an empty name; empty for a
// name that is not a command.
std::string_view command_help(std::string_view command);

}  // namespace kernwell

#pragma once

#include <string>

// What the operation commands of the command line share in reading their arguments.
namespace kernwell {

// Prints "kernwell COMMAND: MESSAGE" and the hint to run --help; gives the usage exit status, 2.
int usage_error(const std::string& command, const std::string& message);

// Paths cross the command boundary as absolute texts; "~" and links are left as they are.
std::string absolute_text(const std::string& path);

}  // namespace kernwell

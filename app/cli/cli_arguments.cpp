/*
 * Words the usage errors of the operation commands and makes their paths absolute; status 2 keeps
 * wrong usage apart from 1, a failed operation.
 */
#include "app/cli/cli_arguments.h"

#include <filesystem>
#include <iostream>

#include "core/text.h"

namespace kernwell {

int usage_error(const std::string& command, const std::string& message) {
    std::cerr << "kernwell " << command << ": " << message << "\nRun 'kernwell " << command
              << " --help' for usage.\n";
    return 2;
}

std::string absolute_text(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // The error_code overload does not throw; if the path cannot be made absolute, it goes on as
    // typed.
    return error ? path : path_text(absolute);
}

}  // namespace kernwell

#pragma once

#include <expected>
#include <optional>
#include <string>

namespace kernwell {

// Shows the folder in the file manager, creating it first when missing; the error text, or nothing.
std::optional<std::string> reveal_folder(const std::string& path);

// Shows the export folder and starts the companion when it is installed; the message for the user, or the
// launcher's error text when the folder could not be shown.
std::expected<std::string, std::string> open_in_glyphdock(const std::string& export_path);

}  // namespace kernwell

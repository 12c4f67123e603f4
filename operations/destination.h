#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Where an organised operation puts a font, and how a name becomes one folder component.
namespace kernwell {

// base/language, base/family, base/language/family or base, by the lower-cased mode.
std::filesystem::path destination_folder(const std::filesystem::path& base, std::string_view mode,
                                         std::string_view language, std::string_view family);

// Letters, digits, spaces, "-" and "_" kept, every other character "_", spaces trimmed; "Other" when nothing
// is left.
std::string folder_name_for(std::string_view text);

}  // namespace kernwell

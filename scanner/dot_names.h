#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace kernwell {

// True when fontconfig skips the file at `path` that the walk of `root` found: its name, or a folder between
// the root and it, begins with ".". The root's own path does not count (~/.fonts is a font folder).
bool hidden_from_apps(std::string_view path, std::string_view root);

// Marks every record by the nearest root that holds it; a record under no root is judged by its name alone.
void mark_hidden_from_apps(std::vector<FontRecord>& records, const std::vector<std::string>& roots);

}  // namespace kernwell

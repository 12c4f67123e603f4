#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kernwell {

struct ScanProgress;

// The font files of all roots in walk order, keeping the first of paths whose lower-cased texts are equal.
// Counts them in progress->found as they are found, and stops early when progress->cancel is set.
// Plain texts rather than paths: a path object also holds each of its components, several times the memory.
std::vector<std::string> collect_font_files(const std::vector<std::filesystem::path>& roots,
                                            ScanProgress* progress = nullptr);

}  // namespace kernwell

#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kernwell {

struct ScanProgress;

// Depth-first walk of one root in the order the file system lists entries: links are not followed
// (a root given as a link is), hidden entries are included, unreadable entries are skipped.
// Calls visit for every regular file whose lower-cased extension is a font extension.
// Stops early once *cancel is set.
void walk_font_files(const std::filesystem::path& root,
                     const std::function<void(std::filesystem::path)>& visit,
                     const std::atomic<bool>* cancel = nullptr);

// The font files of all roots in walk order, keeping the first of paths whose lower-cased texts are equal.
// Counts them in progress->found as they are found, and stops early when progress->cancel is set.
// Plain texts rather than paths: a path object also holds each of its components, several times the memory.
std::vector<std::string> collect_font_files(const std::vector<std::filesystem::path>& roots,
                                            ScanProgress* progress = nullptr);

}  // namespace kernwell

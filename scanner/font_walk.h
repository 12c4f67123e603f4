#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace kernwell {

// Depth-first walk of one root in the order the file system lists entries: links are not followed
// (a root given as a link is), hidden entries are included, unreadable entries are skipped.
// Calls visit for every regular file whose lower-cased extension is a font extension.
// Stops early once *cancel is set.
void walk_font_files(const std::filesystem::path& root,
                     const std::function<void(std::filesystem::path)>& visit,
                     const std::atomic<bool>* cancel = nullptr);

// The same walk, handing each path as the text it builds: no path object is made per file.
void walk_font_paths(const std::filesystem::path& root, const std::function<void(const std::string&)>& visit,
                     const std::atomic<bool>* cancel = nullptr);

}  // namespace kernwell

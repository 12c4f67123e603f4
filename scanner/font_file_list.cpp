/*
 * Walks the roots in turn and gathers their font paths in one list, with a single record of seen
 * paths shared by all roots.
 */
#include "scanner/font_file_list.h"

#include <atomic>
#include <functional>

#include "scanner/folded_paths.h"
#include "scanner/font_walk.h"
#include "scanner/scan.h"

namespace kernwell {

std::vector<std::string> collect_font_files(const std::vector<std::filesystem::path>& roots,
                                            ScanProgress* progress) {
    std::vector<std::string> files;
    FoldedPaths seen;
    const std::atomic<bool>* cancel = progress ? &progress->cancel : nullptr;
    const std::function<void(const std::string&)> keep = [&](const std::string& path) {
        // The check must come before the append: insert records the path under position
        // files.size(), which push_back then fills.
        if (!seen.insert(files, path)) return;
        files.push_back(path);
        if (progress) progress->found.store(files.size(), std::memory_order_relaxed);
    };
    for (const auto& root : roots) walk_font_paths(root, keep, cancel);
    return files;
}

}  // namespace kernwell

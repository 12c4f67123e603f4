#include "scanner/walk.h"

#include <fts.h>

#include <memory>
#include <string>
#include <unordered_set>

#include "core/text.h"
#include "scanner/file_facts.h"

namespace kernwell {
namespace {

bool has_font_extension(const char* name) {
    const auto ext = file_extension(name);
    return ext && is_valid_utf8(*ext) && is_font_extension(unicode_lower(*ext));
}

}  // namespace

void walk_font_files(const std::filesystem::path& root, const std::function<void(std::filesystem::path)>& visit) {
    std::string root_text = root.native();
    char* roots[] = {root_text.data(), nullptr};
    std::unique_ptr<FTS, int (*)(FTS*)> walk(::fts_open(roots, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, nullptr),
                                             &::fts_close);
    if (!walk) return;
    while (FTSENT* entry = ::fts_read(walk.get())) {
        if (entry->fts_info == FTS_F && has_font_extension(entry->fts_name))
            visit(std::filesystem::path(std::string(entry->fts_path, entry->fts_pathlen)));
    }
}

std::vector<std::filesystem::path> collect_font_files(const std::vector<std::filesystem::path>& roots) {
    std::vector<std::filesystem::path> files;
    std::unordered_set<std::string> seen;
    for (const auto& root : roots) {
        walk_font_files(root, [&](std::filesystem::path path) {
            if (seen.insert(unicode_lower(path_text(path))).second) files.push_back(std::move(path));
        });
    }
    return files;
}

}  // namespace kernwell

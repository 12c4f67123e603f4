#include "app/commands/app_visibility.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "app/commands/fontconfig_view.h"
#include "operations/hidden_fonts.h"

namespace kernwell {
namespace {

namespace fs = std::filesystem;

bool beneath(const std::string& path, const std::string& folder) {
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    return path.starts_with(prefix) && path.size() > prefix.size();
}

// A dot component between the font folder and the file: fontconfig skips such files and folders. The folder
// itself may be a dot name (~/.fonts).
bool dot_name_below(const std::string& path, const std::vector<std::string>& roots) {
    for (const auto& root : roots) {
        if (!beneath(path, root)) continue;
        const fs::path relative = fs::path(path).lexically_relative(root);
        for (const auto& part : relative)
            if (part.native().starts_with('.')) return true;
    }
    return false;
}

struct Judge {
    const FontconfigView& view;
    const std::set<std::string>& hidden;
    const std::vector<std::string>& roots;

    std::string visibility(const FontRecord& record) const {
        if (hidden.contains(record.path)) return "hidden";
        if (view.files().contains(record.path)) return "seen";
        if (dot_name_below(record.path, roots)) return "dot_name";
        const auto& folders = view.font_folders();
        if (std::none_of(folders.begin(), folders.end(),
                         [&](const std::string& folder) { return beneath(record.path, folder); }))
            return "outside";
        if (record.corrupted) return "unreadable";
        return "rejected";
    }
};

}  // namespace

void mark_app_visibility(ScanReport& report) {
    auto view = FontconfigView::load();
    if (!view) return;
    std::set<std::string> hidden;
    if (auto listed = read_hidden_fonts()) hidden.insert(listed->paths.begin(), listed->paths.end());
    std::vector<std::string> roots = report.scanned_dirs;
    for (const auto& folder : view->font_folders()) roots.push_back(folder);
    const Judge judge{*view, hidden, roots};

    std::set<std::string> scanned;
    for (auto& record : report.fonts) {
        record.app_visibility = judge.visibility(record);
        if (record.app_visibility == "hidden") ++report.hidden_count;
        scanned.insert(record.path);
    }
    for (auto& record : report.corrupted_fonts) record.app_visibility = judge.visibility(record);
    for (auto& group : report.duplicate_groups) {
        std::string family, style;
        std::vector<std::string> members;
        for (auto& item : group.items) {
            item.app_visibility = judge.visibility(item);
            if (item.path == group.master_path) family = item.family_name, style = item.subfamily_name;
            members.push_back(item.path);
        }
        group.served_path = view->served(family, style, members);
    }

    // Only what the scan could have inspected: a custom folder's report counts the files below that folder.
    std::map<std::string, std::uint64_t> folders;
    for (const auto& file : view->files()) {
        if (scanned.contains(file)) continue;
        if (report.scope == "custom" &&
            std::none_of(report.scanned_dirs.begin(), report.scanned_dirs.end(),
                         [&](const std::string& dir) { return beneath(file, dir); }))
            continue;
        ++report.fontconfig_only_count;
        ++folders[fs::path(file).parent_path().native()];
    }
    for (const auto& [folder, count] : folders) report.fontconfig_only_folders.push_back({folder, count});
    std::stable_sort(report.fontconfig_only_folders.begin(), report.fontconfig_only_folders.end(),
                     [](const FolderCount& a, const FolderCount& b) { return a.count > b.count; });
}

}  // namespace kernwell

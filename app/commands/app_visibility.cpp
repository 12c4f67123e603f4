#include "app/commands/app_visibility.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "app/commands/fontconfig_view.h"
#include "operations/hidden_fonts.h"

namespace kernwell {
namespace {

namespace fs = std::filesystem;

bool beneath(const std::string& path, const std::string& folder) {
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    return path.starts_with(prefix) && path.size() > prefix.size();
}

// Folders looked up by the text of a path's ancestors: a record costs its depth, not the number of folders
// (fontconfig lists every sub-folder it reads, hundreds of them with Debian's font packages).
class FolderSet {
  public:
    explicit FolderSet(const std::vector<std::string>& folders) {
        for (const auto& folder : folders) {
            std::string_view text = folder;
            while (text.size() > 1 && text.ends_with('/')) text.remove_suffix(1);
            texts_.emplace(text);
        }
    }

    // Where the nearest listed folder that holds path ends in it (the place of the '/' after it), or npos.
    std::size_t nearest(std::string_view path) const {
        for (std::size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
             slash = path.rfind('/', slash - 1))
            if (texts_.contains(path.substr(0, slash))) return slash;
        return !path.empty() && path.front() == '/' && texts_.contains(std::string_view("/"))
                   ? 0
                   : std::string_view::npos;
    }

  private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_set<std::string, TextHash, std::equal_to<>> texts_;
};

struct Judge {
    const FontconfigView& view;
    const std::set<std::string>& hidden;
    const FolderSet& font_folders;

    std::string visibility(const FontRecord& record) const {
        if (hidden.contains(record.path)) return "hidden";
        if (view.files().contains(record.path)) return "seen";
        if (record.hidden_from_apps) return "dot_name";  // the scan judged it by the root that holds it
        if (font_folders.nearest(record.path) == std::string::npos) return "outside";
        if (record.corrupted) return "unreadable";
        return "rejected";
    }
};

// Every record judged, in slices on the cores that the scan has just left idle.
void judge_all(std::vector<FontRecord>& records, const Judge& judge) {
    constexpr std::size_t slice = 4096;
    const std::size_t slices = (records.size() + slice - 1) / slice;
    const std::size_t workers =
        std::min<std::size_t>(slices, std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < slices;)
            for (std::size_t k = i * slice; k < std::min(records.size(), (i + 1) * slice); ++k)
                records[k].app_visibility = judge.visibility(records[k]);
    };
    std::vector<std::jthread> threads;
    try {
        for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the caller's own thread takes what they leave.
    }
    work();
}

}  // namespace

void mark_app_visibility(ScanReport& report) { mark_app_visibility(report, FontconfigView::load()); }

std::future<std::expected<FontconfigView, std::string>> load_fontconfig_view_meanwhile() {
    const auto load = [] {
        // The scan's workers take every core: the load uses what they leave idle as their slices end.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
        return FontconfigView::load();
    };
    try {
        return std::async(std::launch::async, load);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, load);  // no thread to spare: the scan says why
    }
}

void mark_app_visibility(ScanReport& report, const std::expected<FontconfigView, std::string>& view) {
    if (!view) return;
    std::set<std::string> hidden;
    if (auto listed = read_hidden_fonts()) hidden.insert(listed->paths.begin(), listed->paths.end());
    const FolderSet font_folders(view->font_folders());
    const Judge judge{*view, hidden, font_folders};

    judge_all(report.fonts, judge);
    std::unordered_set<std::string_view> scanned;
    scanned.reserve(report.fonts.size());
    for (const auto& record : report.fonts) {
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

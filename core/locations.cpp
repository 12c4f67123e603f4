/*
 * Turns HOME into the documents folder and the snapshot folders below it. documents_dir picks one
 * folder by testing which exist, and snapshot_dir builds on that choice. snapshot_dirs starts with
 * the same folder and adds the other places HOME can lead to without testing them. home_problem is
 * stricter than documents_dir, which also accepts an empty or a relative HOME.
 */
#include "core/locations.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "core/file_status.h"
#include "core/text.h"
#include "core/user_dirs.h"

namespace kernwell {

namespace {

// HOME without trailing separators ("/" stays), so that joining gives exactly one separator.
std::filesystem::path home_folder(std::string home) {
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

}  // namespace

std::filesystem::path documents_dir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && is_valid_utf8(home)) {
        const std::filesystem::path base = home_folder(home);
        // An empty HOME leaves base empty: the xdg lookup is skipped, and the result is the
        // relative "Documents" or an empty path.
        if (!base.empty())
            if (auto documents = user_dir("XDG_DOCUMENTS_DIR", base); documents && path_exists(*documents))
                return *documents;
        const std::filesystem::path candidate = base / "Documents";
        return path_exists(candidate) ? candidate : base;
    }
    std::error_code error;
    // With an error_code, a working folder that has been deleted gives "." instead of an
    // exception.
    auto working = std::filesystem::current_path(error);
    return error ? std::filesystem::path(".") : working;
}

std::filesystem::path snapshot_dir() { return documents_dir() / "Kernwell_Backups" / "snapshots"; }

std::vector<std::filesystem::path> snapshot_dirs() {
    std::vector<std::filesystem::path> folders{snapshot_dir()};
    const auto add = [&](const std::filesystem::path& documents) {
        const auto folder = documents / "Kernwell_Backups" / "snapshots";
        // The candidates below can repeat the first entry; skipping a known folder keeps
        // snapshot_dir() in front and each folder listed once.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    };
    const char* home = std::getenv("HOME");
    if (home != nullptr && is_valid_utf8(home) && home[0] == '/') {
        const std::filesystem::path base = home_folder(home);
        if (auto documents = user_dir("XDG_DOCUMENTS_DIR", base)) add(*documents);
        add(base / "Documents");
        add(base);
    }
    return folders;
}

std::optional<std::string> home_problem() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0')
        return std::string(
            "HOME is not set, so Kernwell has no folder for its undo records; set HOME to "
            "your home folder.");
    // Tested before the message below quotes HOME, so that text stays valid UTF-8.
    if (!is_valid_utf8(home))
        return std::string("HOME is not valid UTF-8, so Kernwell has no folder for its undo records.");
    if (home[0] != '/')
        return std::string("HOME is not an absolute path (") + home +
               "), so Kernwell has no fixed folder for its undo records; set HOME to your home folder.";
    return std::nullopt;
}

}  // namespace kernwell

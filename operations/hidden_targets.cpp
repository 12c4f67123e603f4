/*
 * Works out which folders receive the rules file, opens them, and translates host font paths into
 * those a Flatpak sandbox sees. The locations come from HOME and the XDG variables, read afresh on
 * each call. rules_targets lists the folders, open_target_folder opens one of them, and the two
 * path predicates tell whether a path belongs to a current target or to an application whose
 * folder is gone.
 */
#include "operations/hidden_targets.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "core/file_status.h"
#include "operations/folder_handle.h"
#include "operations/hidden_rules.h"

namespace kernwell {
namespace {

namespace fs = std::filesystem;

// An unset, empty or relative HOME counts as none, so no path is built relative to the working
// directory.
std::optional<fs::path> home_dir() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::nullopt;
    return fs::path(home);
}

// An XDG base folder: the variable when it holds an absolute path, else HOME/fallback.
std::optional<fs::path> xdg_folder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return fs::path(value);
    if (auto home = home_dir()) return *home / fallback;
    return std::nullopt;
}

std::optional<fs::path> flatpak_apps_folder() {
    if (auto home = home_dir()) return *home / ".var" / "app";
    return std::nullopt;
}

const fs::path kAppConfFolder = fs::path("config") / "fontconfig" / "conf.d";

// True for something inside the folder, not for the folder itself: "/usr/share/fonts/a" passes,
// "/usr/share/fonts/" and "/usr/share/fonts2/a" do not. The size test also keeps the index in
// range.
bool beneath(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() + 1 && path.starts_with(folder) && path[folder.size()] == '/';
}

}  // namespace

fs::path user_fontconfig_folder() {
    // With neither variable usable the result is still an absolute path, below /nonexistent.
    return xdg_folder("XDG_CONFIG_HOME", ".config").value_or(fs::path("/nonexistent")) / "fontconfig" /
           "conf.d";
}

std::vector<RulesTarget> rules_targets() {
    std::vector<RulesTarget> targets{{user_fontconfig_folder(), std::nullopt}};
    const auto apps = flatpak_apps_folder();
    if (!apps) return targets;
    DIR* dir = ::opendir(apps->c_str());
    // Without a readable applications folder the user's own target stands alone; this is not an
    // error.
    if (dir == nullptr) return targets;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name.starts_with('.')) continue;
        const auto st = link_status(*apps / name);
        if (st && S_ISDIR(st->st_mode)) names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order; sorting makes notes and snapshot entries come in the same order
    // on each run.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) targets.push_back({*apps / name / kAppConfFolder, name});
    return targets;
}

std::expected<FileHandle, std::error_code> open_target_folder(const RulesTarget& target, bool create) {
    if (!target.app) {
        if (create) {
            std::error_code error;
            fs::create_directories(target.folder, error);
            if (error) return std::unexpected(error);
        }
        return open_folder(target.folder);
    }
    const auto apps = flatpak_apps_folder();
    if (!apps) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    // create does not extend to this folder, only to what lies below it. The application's id is
    // part of the relative path, so it is held to the no-link rule as well.
    auto base = open_folder(*apps);
    if (!base) return std::unexpected(base.error());
    return open_subfolders(*base, fs::path(*target.app) / kAppConfFolder, create);
}

bool is_rules_file_path(const fs::path& path) {
    if (path.filename() != kHiddenRulesFileName) return false;
    const auto targets = rules_targets();
    // Compares paths as written, without resolving links, so path must be spelt as rules_targets
    // spells it.
    return std::any_of(targets.begin(), targets.end(),
                       [&](const RulesTarget& target) { return target.folder == path.parent_path(); });
}

bool is_removed_app_rules_file(const fs::path& path) {
    const auto apps = flatpak_apps_folder();
    if (!apps || path.filename() != kHiddenRulesFileName) return false;
    // Four steps up from APP/config/fontconfig/conf.d/FILE: conf.d, fontconfig, config, APP. The
    // next line rebuilds the folder from APP to confirm that the names in between match.
    const fs::path app = path.parent_path().parent_path().parent_path().parent_path();
    if (app.parent_path() != *apps || app / kAppConfFolder != path.parent_path()) return false;
    const std::string name = app.filename().native();
    return !name.empty() && name != "." && name != ".." && !link_status(app);
}

std::optional<std::string> sandbox_path(const std::string& host_path) {
    // 16 is the length of "/usr/share/fonts", and 22 below that of "/usr/local/share/fonts"; the
    // rest keeps its slash, so /usr/share/fonts/x/a.ttf becomes /run/host/fonts/x/a.ttf.
    if (beneath(host_path, "/usr/share/fonts")) return "/run/host/fonts" + host_path.substr(16);
    if (beneath(host_path, "/usr/local/share/fonts")) return "/run/host/local-fonts" + host_path.substr(22);
    const auto data_home = xdg_folder("XDG_DATA_HOME", ".local/share");
    if (!data_home) return std::nullopt;
    const std::string user_fonts = (*data_home / "fonts").native();
    if (beneath(host_path, user_fonts)) return "/run/host/user-fonts" + host_path.substr(user_fonts.size());
    // The sandbox falls back to the older folder only when the XDG one is missing.
    const auto home = home_dir();
    const std::string legacy = home ? (*home / ".fonts").native() : std::string();
    if (home && !is_folder(user_fonts) && beneath(host_path, legacy))
        return "/run/host/user-fonts" + host_path.substr(legacy.size());
    return std::nullopt;
}

}  // namespace kernwell

/*
 * Runs fc-cache for the font folders that an operation or undo has changed. refresh_font_cache
 * takes the finished outcome, has font_folders_touched match its changed folders against the
 * system scan roots, and starts one process after another for the roots that were hit. What
 * happened is added to the outcome as notes, so a failed refresh never turns a successful
 * operation into an error.
 */
#include "app/commands/font_cache.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include <fmt/core.h>

#include "core/child_environment.h"
#include "core/os_error.h"
#include "core/text.h"
#include "scanner/scan.h"

extern char** environ;

namespace kernwell {
namespace {

namespace fs = std::filesystem;

// Compares whole path components, so /data/fonts-old is not within /data/fonts, while a folder is
// within itself. Normalising works on the text alone: /data/fonts/../x becomes /data/x, and
// symbolic links are not followed.
bool lies_within(const fs::path& folder, const fs::path& root) {
    const fs::path f = folder.lexically_normal();
    const fs::path r = root.lexically_normal();
    auto fi = f.begin();
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++fi) {
        if (ri->empty()) continue;  // the trailing "" of "/usr/share/fonts/"
        if (fi == f.end() || *fi != *ri) return false;
    }
    return true;
}

// fc-cache FOLDER, argument vector and no shell; its output is not ours to show. Empty on success.
std::string run_fc_cache(const fs::path& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The argument vector needs writable char pointers, so both words sit in named strings that
    // outlive the spawn call.
    std::string program = "fc-cache";
    std::string argument = folder.native();
    char* argv[] = {program.data(), argument.data(), nullptr};
    auto environment = child_environment(environ);
    auto environment_list = environment_pointers(environment);
    pid_t pid = 0;
    // Looks the program up in PATH and returns the error number itself instead of setting errno.
    const int error = ::posix_spawnp(&pid, "fc-cache", &actions, nullptr, argv, environment_list.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return os_error_text(error);
    int status = 0;
    // A signal can interrupt the wait with EINTR. It is then repeated, or the child would be left
    // unreaped and its status lost.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return os_error_text(errno);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return WIFEXITED(status) ? fmt::format("fc-cache ended with status {}", WEXITSTATUS(status))
                             : std::string("fc-cache was killed");
}

}  // namespace

std::vector<fs::path> font_folders_touched(const std::vector<std::string>& changed_folders) {
    std::vector<fs::path> touched;
    for (const auto& root : system_scan_roots()) {
        // One changed folder inside the root is enough, so many changes below the same root still
        // give it a single entry. The result keeps the order of the scan roots.
        const bool hit = std::any_of(changed_folders.begin(), changed_folders.end(),
                                     [&](const std::string& folder) { return lies_within(folder, root); });
        if (hit) touched.push_back(root);
    }
    return touched;
}

OperationOutcome refresh_font_cache(OperationOutcome outcome) {
    if (!outcome) return outcome;
    const auto folders = font_folders_touched(outcome->changed_folders);
    if (folders.empty()) return outcome;
    std::vector<std::string> refreshed;
    for (const auto& folder : folders) {
        // The loop goes on after a failure: each folder that fails gets its own note, while those
        // that succeed are collected for one shared note.
        if (const std::string failure = run_fc_cache(folder); failure.empty())
            refreshed.push_back(path_text(folder));
        else
            outcome->notes.push_back(
                fmt::format("Could not refresh the font cache for {} ({}); run fc-cache, then restart open "
                            "applications to see the change.",
                            path_text(folder), failure));
    }
    if (!refreshed.empty()) {
        std::string list;
        for (const auto& folder : refreshed) list += (list.empty() ? "" : ", ") + folder;
        outcome->notes.push_back(fmt::format(
            "Refreshed the font cache for {}. Open applications may need a restart to see the change.",
            list));
    }
    return outcome;
}

}  // namespace kernwell

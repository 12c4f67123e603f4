#include "app/commands/reveal.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/core.h>

extern char** environ;

#include "core/child_environment.h"
#include "core/file_status.h"
#include "core/os_error.h"

namespace kernwell {
namespace {

#ifdef __APPLE__
constexpr const char* kLauncher = "open";
constexpr const char* kLaunchFailure = "Failed opening Finder: {}";
#else
constexpr const char* kLauncher = "xdg-open";
constexpr const char* kLaunchFailure = "Failed opening the file manager: {}";
#endif

// A path that begins with "-" must not be read as an option.
std::string as_argument(const std::string& path) { return path.starts_with("-") ? "./" + path : path; }

// xdg-open that cannot show a folder ends within about half a second; one that shows it may keep running.
constexpr std::chrono::milliseconds kLauncherVerdictWait{1000};

// Starts the program in its own session with the given argument vector.
std::expected<pid_t, std::error_code> start(std::vector<std::string> argv) {
    std::vector<char*> pointers;
    for (auto& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    auto environment = child_environment(environ);
    auto environment_list = environment_pointers(environment);
    pid_t pid = 0;
    const int error =
        ::posix_spawnp(&pid, pointers[0], nullptr, &attributes, pointers.data(), environment_list.data());
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return std::unexpected(std::error_code(error, std::generic_category()));
    return pid;
}

// A thread reaps the started program so that no zombie remains.
void reap_in_background(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }).detach();
    } catch (const std::system_error&) {
        // The program was started; without a reaper it only lingers as a zombie until we exit.
    }
}

std::optional<std::error_code> start_detached(std::vector<std::string> argv) {
    auto pid = start(std::move(argv));
    if (!pid) return pid.error();
    reap_in_background(*pid);
    return std::nullopt;
}

// The launcher's wait status when it ends within the wait; nothing while it still runs (it then hands the
// folder to a file manager that may stay in the foreground, and is reaped later).
std::optional<int> status_within(pid_t pid, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0 && errno != EINTR) return 0;  // already collected elsewhere: nothing to report
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reap_in_background(pid);
    return std::nullopt;
}

// Why the launcher could not show the folder, from its exit status (xdg-open(1) documents 1 to 4).
std::string launcher_failure(int status) {
    if (!WIFEXITED(status)) return fmt::format("{} was stopped by signal {}", kLauncher, WTERMSIG(status));
#ifndef __APPLE__
    switch (WEXITSTATUS(status)) {
        case 2:
            return "the folder does not exist";
        case 3:
            return "xdg-open found no file manager to show it";
        case 4:
            return "the file manager could not show it";
        default:
            break;
    }
#endif
    return fmt::format("{} ended with status {}", kLauncher, WEXITSTATUS(status));
}

#ifdef __APPLE__
bool companion_installed() { return path_exists("/Applications/Glyphdock.app"); }
void start_companion() { start_detached({kLauncher, "-a", "Glyphdock"}); }
#else
// The companion counts as installed when an executable "glyphdock" is on PATH.
bool companion_installed() {
    const char* search = std::getenv("PATH");
    if (search == nullptr) return false;
    std::string_view rest(search);
    for (;;) {
        const auto colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/glyphdock";
        if (is_regular_file(candidate) && ::access(candidate.c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}
void start_companion() { start_detached({"glyphdock"}); }
#endif

void create_when_missing(const std::string& path) {
    if (path_exists(path)) return;
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
}

}  // namespace

std::optional<std::string> reveal_folder(const std::string& path) {
    create_when_missing(path);
    if (auto error = start_detached({kLauncher, as_argument(path)}))
        return fmt::format(fmt::runtime(kLaunchFailure), os_error_text(*error));
    return std::nullopt;
}

std::expected<std::string, std::string> open_in_glyphdock(const std::string& export_path) {
    // A folder that was never shown must not be reported as opened: the launcher's quick failure counts.
    create_when_missing(export_path);
    auto launcher = start({kLauncher, as_argument(export_path)});
    if (!launcher)
        return std::unexpected(fmt::format(fmt::runtime(kLaunchFailure), os_error_text(launcher.error())));
    if (auto status = status_within(*launcher, kLauncherVerdictWait);
        status && !(WIFEXITED(*status) && WEXITSTATUS(*status) == 0))
        return std::unexpected(fmt::format(fmt::runtime(kLaunchFailure), launcher_failure(*status)));
    if (!companion_installed())
        return "Opened your clean Glyphdock export folder. Drag it straight into Glyphdock!";
    start_companion();
    return "Opened export folder and launched Glyphdock.";
}

}  // namespace kernwell

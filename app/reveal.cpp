#include "app/reveal.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/core.h>

extern char** environ;

#include "core/file_status.h"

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

// Starts the program in its own session with the given argument vector; a thread reaps it so no zombie
// remains.
std::optional<std::error_code> start_detached(std::vector<std::string> argv) {
    std::vector<char*> pointers;
    for (auto& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, pointers[0], nullptr, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return std::error_code(error, std::generic_category());
    try {
        std::thread([pid] {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }).detach();
    } catch (const std::system_error&) {
        // The program was started; without a reaper it only lingers as a zombie until we exit.
    }
    return std::nullopt;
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
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}
void start_companion() { start_detached({"glyphdock"}); }
#endif

}  // namespace

std::optional<std::string> reveal_folder(const std::string& path) {
    if (!path_exists(path)) {
        std::error_code ignored;
        std::filesystem::create_directories(path, ignored);
    }
    if (auto error = start_detached({kLauncher, as_argument(path)}))
        return fmt::format(fmt::runtime(kLaunchFailure), error->message());
    return std::nullopt;
}

std::expected<std::string, std::string> open_in_glyphdock(const std::string& export_path) {
    // A folder that was never shown must not be reported as opened.
    if (auto error = reveal_folder(export_path)) return std::unexpected(*error);
    if (!companion_installed())
        return "Opened your clean Glyphdock export folder. Drag it straight into Glyphdock!";
    start_companion();
    return "Opened export folder and launched Glyphdock.";
}

}  // namespace kernwell

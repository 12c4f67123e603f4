/*
 * Starts a child with posix_spawnp, waits for it to end, and only then reads back what it wrote.
 * Output goes through files in a per-call temporary directory instead of pipes, so a child with
 * much output cannot block on a full pipe while the parent waits. The directory is removed once
 * both files are in memory.
 */
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Runs a program as a real process for tests: argument vector in, exit code and both streams out.
namespace kernwell::testing {

struct ProcessResult {
    // Stays -1 when the spawn itself fails, a value no finished child can yield.
    int exit_code = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened yields an empty string, which is what leaves out empty when
// stdout_to diverts the stream.
inline std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// env entries "NAME=value" replace or add to the test's own environment. Standard output goes to stdout_to
// when given (say /dev/full), and out is then empty.
inline ProcessResult run_process(const std::vector<std::string>& args,
                                 const std::vector<std::string>& env = {},
                                 const std::filesystem::path& stdout_to = {}) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kw-proc-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
    std::filesystem::create_directories(dir);
    const auto out_path = dir / "out";
    const auto err_path = dir / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                     stdout_to.empty() ? out_path.c_str() : stdout_to.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        // The name keeps its '=', so an override "PATH=/x" replaces "PATH=..." but not
        // "PATHEXT=...".
        const auto name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& override_entry : env) replaced = replaced || override_entry.starts_with(name);
        if (!replaced) environment.push_back(entry);
    }
    // "NAME=<unset>" removes a variable: the loop above has already dropped the inherited entry,
    // and here the marker is not added.
    for (const auto& entry : env)
        if (entry.find('=') != std::string::npos && !entry.ends_with("=<unset>"))
            environment.push_back(entry);

    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // These pointers refer into the strings of environment, which must not change before the
    // spawn.
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    ProcessResult result;
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Death by signal maps to 128 plus its number, as shells do: SIGKILL (9) gives 137.
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = read_whole(out_path);
    result.err = read_whole(err_path);
    std::filesystem::remove_all(dir);
    return result;
}

}  // namespace kernwell::testing

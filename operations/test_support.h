#pragma once

// Helpers for the tests of the file operations: temporary folders, real fonts, the real program as a process,
// immutable folders and small file systems. Included by *_test.cpp files only.

#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixture_fonts.h"

extern char** environ;

namespace kernwell::testing {

namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
  public:
    explicit TempDir(const fs::path& under = "/tmp") {
        std::string pattern = (under / "kw_ops_XXXXXX").native();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& rest) const { return path_ / rest; }

  private:
    fs::path path_;
};

// Points HOME at a folder of the test's own for in-process operations, and restores it.
class HomeGuard {
  public:
    explicit HomeGuard(const fs::path& home) {
        if (const char* old = std::getenv("HOME")) saved_ = old;
        ::setenv("HOME", home.c_str(), 1);
    }
    ~HomeGuard() {
        if (saved_)
            ::setenv("HOME", saved_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

  private:
    std::optional<std::string> saved_;
};

// Copies of real fonts in folder, one per source, under their own names; the copies' paths.
inline std::vector<std::string> copy_fonts(const std::vector<fs::path>& fonts, const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (const auto& font : fonts) {
        const auto target = folder / font.filename();
        fs::copy_file(font, target, fs::copy_options::overwrite_existing);
        paths.push_back(target.native());
    }
    return paths;
}

// What lies in a snapshot folder besides the operation lock: snapshots, journals, anything left behind.
inline std::vector<fs::path> snapshot_folder_files(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::exists(folder))
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename() != ".kernwell-operation.lock") files.push_back(e.path());
    return files;
}

// Equal content of two files, without printing megabytes of font on failure.
inline bool same_bytes(const fs::path& a, const fs::path& b) { return read_bytes(a) == read_bytes(b); }

// Relative path to content of every regular file under root (or of root itself, when it is a file).
inline std::map<std::string, std::string> tree_of(const fs::path& root) {
    std::map<std::string, std::string> tree;
    if (!fs::exists(root)) return tree;
    if (fs::is_regular_file(root)) return {{root.filename().native(), read_bytes(root)}};
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            tree[fs::relative(entry.path(), root).native()] = read_bytes(entry.path());
    return tree;
}

// Content of each given file, to prove later that no font was lost.
inline std::multiset<std::string> contents_of(const std::vector<std::string>& paths) {
    std::multiset<std::string> contents;
    for (const auto& path : paths) contents.insert(read_bytes(path));
    return contents;
}

// Every content in expected is still held by some regular file under one of the roots, as often as before.
inline void expect_all_present(const std::multiset<std::string>& expected,
                               const std::vector<fs::path>& roots) {
    std::multiset<std::string> found;
    for (const auto& root : roots)
        for (const auto& [name, bytes] : tree_of(root)) found.insert(bytes);
    for (const auto& bytes : expected)
        EXPECT_GE(found.count(bytes), expected.count(bytes))
            << "a font of " << bytes.size() << " bytes was lost";
}

// The bytes and modification time of protected files, to prove they were not touched.
class Untouched {
  public:
    explicit Untouched(std::vector<fs::path> files) : files_(std::move(files)) {
        for (const auto& f : files_) before_.push_back({read_bytes(f), fs::last_write_time(f)});
    }
    void verify() const {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            ASSERT_TRUE(fs::exists(files_[i])) << files_[i];
            EXPECT_TRUE(read_bytes(files_[i]) == before_[i].first) << files_[i] << " changed";
            EXPECT_EQ(fs::last_write_time(files_[i]), before_[i].second) << files_[i];
        }
    }

  private:
    std::vector<fs::path> files_;
    std::vector<std::pair<std::string, fs::file_time_type>> before_;
};

struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// Runs argv with the environment changed by overrides (a value of nullopt unsets it), collecting both
// streams.
inline ProcessResult run_process(const std::vector<std::string>& argv,
                                 const std::map<std::string, std::optional<std::string>>& overrides = {},
                                 const fs::path& working_dir = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        if (!overrides.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    for (const auto& [key, value] : overrides)
        if (value) env.push_back(key + "=" + *value);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);

    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    std::string collected_err;
    // Standard error is read on the side so a chatty child cannot fill one pipe while we wait on the other.
    std::thread reader([&] { collected_err = slurp(err[0]); });
    result.out = slurp(out[0]);
    reader.join();
    result.err = collected_err;
    if (spawned != 0) return result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Starts `kernwell invoke NAME ARGS` with HOME at home, its output discarded; the caller waits for or kills
// it.
inline pid_t start_invoke(const fs::path& home, const std::string& name, const std::string& args) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (!std::string(*e).starts_with("HOME=")) env.push_back(*e);
    env.push_back("HOME=" + home.native());
    const std::vector<std::string> argv{KERNWELL_BINARY, "invoke", name, args};
    std::vector<char*> args_v, envp;
    for (const auto& a : argv) args_v.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args_v.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, args_v[0], &actions, nullptr, args_v.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// `kernwell invoke NAME ARGS` with HOME at home.
inline ProcessResult invoke(const fs::path& home, const std::string& name, const std::string& args = "{}",
                            std::map<std::string, std::optional<std::string>> overrides = {}) {
    overrides.emplace("HOME", home.native());
    return run_process({KERNWELL_BINARY, "invoke", name, args}, overrides);
}

// Sets or clears the immutable attribute of a file or folder (as root on ext4), cleared again at the end.
class Immutable {
  public:
    explicit Immutable(const fs::path& path) : path_(path) { ok_ = set(true); }
    ~Immutable() {
        if (ok_) set(false);
    }
    bool ok() const { return ok_; }

  private:
    bool set(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    fs::path path_;
    bool ok_ = false;
};

// Unmounts a mount point, lazily when something still holds it, so that no failed test leaves it mounted.
inline void release_mount(const fs::path& mount_point) {
    if (run_process({"umount", mount_point.native()}).exit_code != 0)
        run_process({"umount", "--lazy", mount_point.native()});
}

// A small ext4 file system on a loop device of its own; unmounted, the device detached and the image deleted
// at the end, also when the test fails halfway.
class SmallVolume {
  public:
    explicit SmallVolume(const std::string& size) : image_(dir_ / "image.ext4"), mount_point_(dir_ / "mnt") {
        fs::create_directory(mount_point_);
        if (run_process({"truncate", "-s", size, image_.native()}).exit_code != 0 ||
            run_process({"mkfs.ext4", "-q", "-m", "0", image_.native()}).exit_code != 0)
            return;
        const auto attached = run_process({"losetup", "--find", "--show", image_.native()});
        if (attached.exit_code != 0) return;
        device_ = attached.out.substr(0, attached.out.find('\n'));
        mounted_ = run_process({"mount", device_, mount_point_.native()}).exit_code == 0;
    }
    ~SmallVolume() {
        if (mounted_) release_mount(mount_point_);
        // Detaching a device still held (a lazy unmount) makes the kernel detach it once it is let go.
        if (!device_.empty()) run_process({"losetup", "--detach", device_});
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;
    bool mounted() const { return mounted_; }
    const fs::path& path() const { return mount_point_; }

  private:
    TempDir dir_;
    fs::path image_;
    fs::path mount_point_;
    std::string device_;
    bool mounted_ = false;
};

// A mount (`mount ARGS... ONTO`, a bind mount or an overlay) onto a folder made for it, released at the end,
// also when the test fails halfway.
class TestMount {
  public:
    TestMount(std::vector<std::string> args, const fs::path& onto) : onto_(onto) {
        fs::create_directories(onto_);
        args.insert(args.begin(), "mount");
        args.push_back(onto_.native());
        mounted_ = run_process(args).exit_code == 0;
    }
    ~TestMount() {
        if (mounted_) release_mount(onto_);
    }
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;
    bool mounted() const { return mounted_; }

  private:
    fs::path onto_;
    bool mounted_ = false;
};

}  // namespace kernwell::testing

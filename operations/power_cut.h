#pragma once

// A power cut, modelled on what a disk keeps: a file's content is on disk as of its last fsync or fdatasync,
// or the last syncfs of its file system; a folder's names as of its last fsync or such a syncfs. Everything
// else is lost, except that a delete may have reached the disk unflushed (a journalling file system commits
// its metadata on its own), which is the worst case for a font. The model watches a FaultPlan's successful
// calls under one root and can rebuild that root as the disk would hold it after a cut before any call of the
// trace. Included by *_test.cpp files only.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/fault_plan.h"

namespace kernwell::testing {

class PowerCut {
    // A file by its inode and birth time: a freed inode number that a later file takes is another file.
    using Key = std::pair<ino_t, long long>;

    static Key key_of(int folder, const char* name, int flags) {
        struct statx sx {};
        if (::statx(folder, name, flags | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx) != 0)
            return {0, 0};
        return {sx.stx_ino, sx.stx_btime.tv_sec * 1'000'000'000LL + sx.stx_btime.tv_nsec};
    }
    static Key key_of(int fd) { return key_of(fd, "", AT_EMPTY_PATH); }
    static Key key_of(const std::filesystem::path& path) { return key_of(AT_FDCWD, path.c_str(), 0); }

  public:
    // What is under root now counts as on disk.
    PowerCut(FaultPlan& plan, std::filesystem::path root) : root_(std::move(root)) {
        struct stat st {};
        ::stat(root_.c_str(), &st);
        device_ = st.st_dev;
        root_key_ = key_of(root_);
        capture_tree(0);
        plan.after_success = [this](const DurableCallRecord& call, int fd) { on_flush(call, fd); };
    }

    // The number of distinct states a cut can leave: one more than the flushes seen. A cut before call k of
    // the trace leaves the state numbered by the flushes that succeeded before k.
    std::size_t states() const { return flushes_ + 1; }

    // Replaces what is under root by what the disk holds in state s (after the first s flushes): just after
    // flush s, or, with deletes, just before flush s + 1, every delete made until then on disk as well.
    void restore(std::size_t s, bool deletes = false) const {
        std::map<Key, std::map<std::string, Key>> folders;
        std::map<Key, std::shared_ptr<const Content>> files;
        for (const auto& event : events_) {
            if (event.state > s || (event.deleted && !deletes)) continue;
            if (event.deleted) {
                folders[event.key].erase(*event.deleted);
            } else if (event.folder) {
                folders[event.key] = event.names;
            } else if (event.content) {
                files[event.key] = event.content;
            }
        }
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            std::filesystem::remove_all(entry);
        build(root_, root_key_, folders, files);
    }

  private:
    struct Content {
        std::string bytes;
        mode_t mode = 0;
        struct timespec times[2] = {};
        std::tuple<off_t, long, long, long, long> version{};  // size, mtime, ctime: unchanged means reusable
    };
    struct Event {
        std::size_t state;
        Key key;
        bool folder = false;
        std::map<std::string, Key> names;
        std::shared_ptr<const Content> content;
        std::optional<std::string> deleted;  // a name removed from folder key
    };

    void on_flush(const DurableCallRecord& call, int fd) {
        if (call.kind == DurableCall::Unlinkat) {
            const std::filesystem::path path(call.path);
            events_.push_back(
                {flushes_, key_of(path.parent_path()), false, {}, nullptr, path.filename().native()});
            return;
        }
        if (call.kind != DurableCall::Fsync && call.kind != DurableCall::Fdatasync &&
            call.kind != DurableCall::Syncfs)
            return;
        if (call.device != device_) return;
        const std::size_t state = ++flushes_;
        if (call.kind == DurableCall::Syncfs) {
            capture_tree(state);
            capture_open_files(state);
        } else {
            capture_fd(state, fd);
        }
    }

    void capture_fd(std::size_t state, int fd) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_dev != device_) return;
        if (S_ISDIR(st.st_mode)) {
            capture_folder(state, "/proc/self/fd/" + std::to_string(fd), key_of(fd));
        } else if (S_ISREG(st.st_mode)) {
            capture_file(state, fd, st);
        }
    }

    void capture_folder(std::size_t state, const std::filesystem::path& path, Key key) {
        Event event{state, key, true, {}, nullptr, std::nullopt};
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
            struct stat st {};
            if (::lstat(entry.path().c_str(), &st) != 0) continue;
            const Key child = key_of(entry.path());
            event.names[entry.path().filename().native()] = child;
            if (S_ISDIR(st.st_mode)) folders_.insert(child);
        }
        events_.push_back(std::move(event));
    }

    void capture_file(std::size_t state, int fd, const struct stat& st) {
        const std::tuple<off_t, long, long, long, long> version{
            st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
        const Key key = key_of(fd);
        auto& last = latest_[key];
        if (!last || last->version != version) {
            auto content = std::make_shared<Content>();
            content->bytes.resize(static_cast<std::size_t>(st.st_size));
            for (std::size_t done = 0; done < content->bytes.size();) {
                const ssize_t n = ::pread(fd, content->bytes.data() + done, content->bytes.size() - done,
                                          static_cast<off_t>(done));
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            content->mode = st.st_mode & 07777;
            content->times[0] = st.st_atim;
            content->times[1] = st.st_mtim;
            content->version = version;
            last = std::move(content);
        }
        events_.push_back({state, key, false, {}, last, std::nullopt});
    }

    void capture_tree(std::size_t state) {
        std::vector<std::filesystem::path> folders{root_};
        while (!folders.empty()) {
            const auto folder = folders.back();
            folders.pop_back();
            capture_folder(state, folder, key_of(folder));
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
                struct stat est {};
                if (::lstat(entry.path().c_str(), &est) != 0) continue;
                if (S_ISDIR(est.st_mode)) {
                    folders.push_back(entry.path());
                } else if (S_ISREG(est.st_mode)) {
                    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                    if (fd < 0) continue;
                    capture_file(state, fd, est);
                    ::close(fd);
                }
            }
        }
    }

    // A syncfs also flushes files that have no name yet (filled copies waiting for theirs).
    void capture_open_files(std::size_t state) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            const int fd = std::stoi(entry.path().filename().native());
            struct stat st {};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device_) {
                const int readable = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
                if (readable < 0) continue;
                capture_file(state, readable, st);
                ::close(readable);
            }
        }
    }

    void build(const std::filesystem::path& path, Key key,
               const std::map<Key, std::map<std::string, Key>>& folders,
               const std::map<Key, std::shared_ptr<const Content>>& files) const {
        const auto listed = folders.find(key);
        if (listed == folders.end()) return;  // a folder whose names never reached the disk: empty
        for (const auto& [name, child] : listed->second) {
            const auto target = path / name;
            if (folders_.contains(child)) {
                std::filesystem::create_directory(target);
                build(target, child, folders, files);
                continue;
            }
            const auto content = files.find(child);
            // A name on disk whose content never was: an empty file, as a journalling file system leaves it.
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0) continue;
            if (content != files.end()) {
                const auto& bytes = content->second->bytes;
                for (std::size_t done = 0; done < bytes.size();) {
                    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                    if (n <= 0) break;
                    done += static_cast<std::size_t>(n);
                }
                ::fchmod(fd, content->second->mode);
                ::futimens(fd, content->second->times);
            }
            ::close(fd);
        }
    }

    std::filesystem::path root_;
    dev_t device_ = 0;
    Key root_key_;
    std::vector<Event> events_;
    std::size_t flushes_ = 0;
    std::map<Key, std::shared_ptr<const Content>> latest_;
    std::set<Key> folders_;
};

}  // namespace kernwell::testing

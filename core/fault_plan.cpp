/*
 * Counts durable calls by kind, makes chosen ones fail with a given errno, lets the others reach
 * the system and keeps a trace of them all. Each override describes its target in a record, asks
 * injected whether this call fails, and passes the outcome through finish. Tests set the faults up
 * beforehand with fail and cut_write.
 */
#include "core/fault_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kernwell {
namespace {

// AT_FDCWD is no open descriptor and has no /proc entry, so it becomes ".". readlink adds no
// terminator; the string is cut to the returned length, or to empty on failure.
std::string fd_path(int fd) {
    if (fd == AT_FDCWD) return ".";
    std::string target(4096, '\0');
    const auto link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    target.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return target;
}

// An absolute name ignores the folder, as it does in the *at system calls.
std::string entry_path(int folder, const char* name) {
    if (name[0] == '/') return name;
    return fd_path(folder) + "/" + name;
}

// Device and inode identify the file whatever its name; they keep their defaults if fstat fails.
DurableCallRecord of_fd(DurableCall kind, int fd) {
    DurableCallRecord record;
    record.kind = kind;
    record.path = fd_path(fd);
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        record.device = st.st_dev;
        record.inode = st.st_ino;
    }
    return record;
}

DurableCallRecord of_entry(DurableCall kind, int folder, const char* name) {
    DurableCallRecord record;
    record.kind = kind;
    record.path = entry_path(folder, name);
    struct stat st {};
    // Not following links records the link itself, which is what a rename or unlink acts on.
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        record.device = st.st_dev;
        record.inode = st.st_ino;
    }
    // Stays at its default for absolute names and for AT_FDCWD, on which fstat fails.
    if (name[0] != '/' && ::fstat(folder, &st) == 0) record.folder_inode = st.st_ino;
    return record;
}

}  // namespace

const char* durable_call_name(DurableCall kind) {
    // With no default case, a compiler can warn when a new DurableCall has no name here.
    switch (kind) {
        case DurableCall::Write:
            return "write";
        case DurableCall::Fsync:
            return "fsync";
        case DurableCall::Fdatasync:
            return "fdatasync";
        case DurableCall::Syncfs:
            return "syncfs";
        case DurableCall::Linkat:
            return "linkat";
        case DurableCall::Renameat2:
            return "renameat2";
        case DurableCall::Unlinkat:
            return "unlinkat";
    }
    return "?";
}

// Calls count from 1, and the range includes both ends: nth 3 with count 2 fails calls 3 and 4.
// Further ranges for the same kind may be added.
void FaultPlan::fail(DurableCall kind, std::size_t nth, int error, std::size_t count) {
    faults_.insert({kind, Fault{nth, nth + count - 1, error}});
}

// Call nth writes at most bytes, and the one after it fails. A caller that continues after short
// writes, as write_all does, thus meets the error with part of its text already written. nth
// counts pwrite and copy_file_range as well, but only write shortens.
void FaultPlan::cut_write(std::size_t nth, std::size_t bytes, int error) {
    cut_writes_[nth] = {bytes, error};
    fail(DurableCall::Write, nth + 1, error);
}

std::size_t FaultPlan::count(DurableCall kind) const {
    const auto found = counts_.find(kind);
    return found == counts_.end() ? 0 : found->second;
}

// Must run exactly once per call: it raises the count before comparing, and failed calls count
// too. Zero means that no fault applies.
int FaultPlan::injected(DurableCall kind) {
    const std::size_t n = ++counts_[kind];
    const auto [begin, end] = faults_.equal_range(kind);
    for (auto it = begin; it != end; ++it)
        if (n >= it->second.first && n <= it->second.last) return it->second.error;
    return 0;
}

// Adds the record to the trace on success and failure alike. The callback runs only for successes,
// and only flush hands it a descriptor.
long FaultPlan::finish(DurableCallRecord record, long result, int fd) {
    record.error = result < 0 ? errno : 0;
    trace_.push_back(record);
    if (result >= 0 && after_success) {
        // The callback may make system calls of its own, so errno is put back for the caller.
        const int saved = errno;
        after_success(trace_.back(), fd);
        errno = saved;
    }
    return result;
}

ssize_t FaultPlan::write(int fd, const void* data, std::size_t size) {
    auto record = of_fd(DurableCall::Write, fd);
    int error = injected(DurableCall::Write);
    const std::string_view text(static_cast<const char*>(data), size);
    // Fails a write by its content, wherever it falls in the count. A fault already chosen by
    // number keeps its own error.
    for (const auto& [failing, its_error] : failing_texts_)
        if (!error && text.find(failing) != std::string_view::npos) error = its_error;
    if (error) {
        errno = error;
        return finish(std::move(record), -1);
    }
    // injected has just raised the count, so it is this call's own number.
    if (const auto cut = cut_writes_.find(count(DurableCall::Write)); cut != cut_writes_.end())
        size = std::min(size, cut->second.first);
    // The qualified name skips virtual dispatch; a plain write would enter this method again.
    const ssize_t n = DurableIo::write(fd, data, size);
    // Keeps only the bytes that were really written, and none for writes over 4096 bytes, which
    // limits the size of the trace.
    if (n > 0 && n <= 4096) record.data.assign(static_cast<const char*>(data), static_cast<std::size_t>(n));
    return finish(std::move(record), n);
}

ssize_t FaultPlan::pwrite(int fd, const void* data, std::size_t size, off_t offset) {
    auto record = of_fd(DurableCall::Write, fd);
    if (const int error = injected(DurableCall::Write)) {
        errno = error;
        return finish(std::move(record), -1);
    }
    return finish(std::move(record), DurableIo::pwrite(fd, data, size, offset));
}

ssize_t FaultPlan::copy_file_range(int from, off_t* from_offset, int to, off_t* to_offset, std::size_t size) {
    // The record describes the destination, the file whose contents change.
    auto record = of_fd(DurableCall::Write, to);
    if (const int error = injected(DurableCall::Write)) {
        errno = error;
        return finish(std::move(record), -1);
    }
    return finish(std::move(record), DurableIo::copy_file_range(from, from_offset, to, to_offset, size));
}

// Shared by the three flushes, which differ only in their kind and the system call passed as real.
int FaultPlan::flush(DurableCall kind, int fd, int (*real)(int)) {
    auto record = of_fd(kind, fd);
    if (const int error = injected(kind)) {
        errno = error;
        return static_cast<int>(finish(std::move(record), -1));
    }
    return static_cast<int>(finish(std::move(record), real(fd), fd));
}

int FaultPlan::fsync(int fd) { return flush(DurableCall::Fsync, fd, &::fsync); }
int FaultPlan::fdatasync(int fd) { return flush(DurableCall::Fdatasync, fd, &::fdatasync); }
int FaultPlan::syncfs(int fd) { return flush(DurableCall::Syncfs, fd, &::syncfs); }

// Shared by link and rename. On an injected fault real is not run, so the folder stays as it was.
int FaultPlan::name(DurableCall kind, int to_folder, const char* to, const std::function<int()>& real) {
    int result = -1;
    if (const int error = injected(kind))
        errno = error;
    else
        result = real();
    // Described after the call: the record names the file that the new name leads to.
    return static_cast<int>(finish(of_entry(kind, to_folder, to), result));
}

int FaultPlan::linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
    return name(DurableCall::Linkat, to_folder, to,
                [&] { return DurableIo::linkat(from_folder, from, to_folder, to, flags); });
}

int FaultPlan::renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
    return name(DurableCall::Renameat2, to_folder, to,
                [&] { return DurableIo::renameat2(from_folder, from, to_folder, to, flags); });
}

int FaultPlan::unlinkat(int folder, const char* name, int flags) {
    // Described before the call, because after the deletion the name no longer leads to an inode.
    auto record = of_entry(DurableCall::Unlinkat, folder, name);
    if (const int error = injected(DurableCall::Unlinkat)) {
        errno = error;
        return static_cast<int>(finish(std::move(record), -1));
    }
    return static_cast<int>(finish(std::move(record), DurableIo::unlinkat(folder, name, flags)));
}

}  // namespace kernwell

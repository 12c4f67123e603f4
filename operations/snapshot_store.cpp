#include "operations/snapshot_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include <fmt/core.h>

#include "core/clock.h"
#include "core/locations.h"
#include "core/text.h"
#include "operations/file_copy.h"
#include "operations/snapshot_format.h"
#include "scanner/file_facts.h"

namespace kernwell {
namespace {

constexpr unsigned kMaxSameSecond = 9999;

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::expected<void, int> write_all(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// A flushed temporary file whose name cannot be taken for a snapshot (it does not end in ".json").
std::expected<std::filesystem::path, int> write_temporary(const std::filesystem::path& folder,
                                                          const std::string& text) {
    std::string name = (folder / ".pending-snapshot-XXXXXX").native();
    FileHandle file(::mkostemp(name.data(), O_CLOEXEC));
    if (file.get() < 0) return std::unexpected(errno);
    auto written = write_all(file.get(), text);
    if (written && (::fchmod(file.get(), 0644) != 0 || ::fsync(file.get()) != 0))
        written = std::unexpected(errno);
    if (written && ::close(file.release()) != 0) written = std::unexpected(errno);
    if (!written) {
        ::unlink(name.c_str());
        return std::unexpected(written.error());
    }
    return std::filesystem::path(name);
}

// Renames without ever replacing; file systems without the flag get a hard link, which refuses a taken name
// too.
int place_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

std::string identifier_for(const std::string& id, unsigned attempt) {
    return attempt == 1 ? id : fmt::format("{}_{}", id, attempt);
}

bool is_candidate(const char* name) {
    const auto extension = file_extension(name);
    return extension && *extension == "json";
}

}  // namespace

std::expected<std::string, std::string> write_snapshot(RollbackSnapshot snapshot,
                                                       const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return std::unexpected(fmt::format("Failed creating snapshot folder: {}", error.message()));
    const std::string base_id = snapshot.id;
    for (unsigned attempt = 1; attempt <= kMaxSameSecond; ++attempt) {
        snapshot.id = identifier_for(base_id, attempt);
        auto text = snapshot_text(snapshot);
        if (!text) return std::unexpected(text.error());
        auto temporary = write_temporary(folder, *text);
        if (!temporary)
            return std::unexpected(
                fmt::format("Failed writing snapshot: {}", system_text(temporary.error())));
        const int placed = place_without_replacing(*temporary, folder / (snapshot.id + ".json"));
        if (placed == 0) {
            if (FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.get() >= 0)
                ::fsync(dir.get());
            return snapshot.id;
        }
        ::unlink(temporary->c_str());
        if (placed != EEXIST)
            return std::unexpected(fmt::format("Failed writing snapshot: {}", system_text(placed)));
    }
    return std::unexpected(fmt::format("Failed writing snapshot: {}", system_text(EEXIST)));
}

std::expected<std::string, std::string> write_snapshot(const RollbackSnapshot& snapshot) {
    return write_snapshot(snapshot, snapshot_dir());
}

std::expected<std::filesystem::path, SnapshotAbsence> find_latest_snapshot(
    const std::filesystem::path& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return std::unexpected(SnapshotAbsence::NoFolder);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get()))
        if (is_candidate(entry->d_name)) names.emplace_back(entry->d_name);
    if (names.empty()) return std::unexpected(SnapshotAbsence::NoSnapshot);
    return folder / *std::max_element(names.begin(), names.end());
}

std::expected<std::filesystem::path, SnapshotAbsence> find_latest_snapshot() {
    return find_latest_snapshot(snapshot_dir());
}

std::expected<RollbackSnapshot, SnapshotReadError> read_snapshot(const std::filesystem::path& path) {
    using Kind = SnapshotReadError::Kind;
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return std::unexpected(SnapshotReadError{Kind::Read, system_text(errno)});
    std::string text;
    char buffer[1 << 14];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SnapshotReadError{Kind::Read, system_text(errno)});
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (!is_valid_utf8(text))
        return std::unexpected(SnapshotReadError{Kind::Read, "stream did not contain valid UTF-8"});
    auto snapshot = parse_snapshot(text);
    if (!snapshot) return std::unexpected(SnapshotReadError{Kind::Parse, snapshot.error()});
    return *snapshot;
}

std::optional<std::string> record_snapshot(const std::string& id, std::string action_label,
                                           std::string destination_dir, std::vector<RollbackEntry> entries) {
    if (entries.empty()) return std::nullopt;
    RollbackSnapshot snapshot{id, std::move(action_label), local_rfc3339_now(), std::move(destination_dir),
                              std::move(entries)};
    return write_snapshot(snapshot).value_or(id);
}

}  // namespace kernwell

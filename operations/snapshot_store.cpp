/*
 * Stores rollback snapshots as JSON files and finds them again, by name or newest first. A write
 * fills and flushes a temporary file, renames it into place and flushes the folder, so the final
 * name never shows a partly written snapshot. Age is judged from file names without opening the
 * files: write_snapshot() adds _2, _3 and so on to a taken identifier, and history_key() splits
 * that number off again for sorting. snapshots_newest_first() and find_latest_snapshot() run
 * recover_unfinished_operations() before they look.
 */
#include "operations/snapshot_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <vector>

#include <fmt/core.h>

#include "core/bounded_read.h"
#include "core/clock.h"
#include "core/durable_io.h"
#include "core/durable_steps.h"
#include "core/file_status.h"
#include "core/folder_listing.h"
#include "core/locations.h"
#include "core/os_error.h"
#include "core/text.h"
#include "operations/file_copy.h"
#include "operations/folder_handle.h"
#include "operations/journal.h"
#include "operations/placement.h"
#include "operations/snapshot_format.h"

namespace kernwell {
namespace {

// Bounds the tries for one identifier, and so the largest suffix ever written.
constexpr unsigned kMaxSameSecond = 9999;
// remove_unplaced_snapshots() recognises leftovers by this prefix followed by the six characters
// that mkostemp() fills in, so the two must change together.
constexpr std::string_view kTemporaryPrefix = ".pending-snapshot-";

std::string system_text(int error) { return os_error_text(error); }

// A flushed temporary file whose name cannot be taken for a snapshot (it does not end in ".json").
std::expected<std::filesystem::path, int> write_temporary(const std::filesystem::path& folder,
                                                          const std::string& text) {
    // mkostemp() overwrites the six X in place, so after the call this string is the real path.
    std::string name = (folder / fmt::format("{}XXXXXX", kTemporaryPrefix)).native();
    FileHandle file(::mkostemp(name.data(), O_CLOEXEC));
    if (file.get() < 0) return std::unexpected(errno);
    std::expected<void, int> written;
    if (auto all = write_all(file.get(), text); !all) written = std::unexpected(all.error().value());
    struct stat readable {};
    // mkostemp() creates the file with mode 0600, for its owner alone; 0644 is asked for in its
    // place.
    readable.st_mode = 0644;
    // The content must be on disk before the caller renames the file, or a crash could leave the
    // final name on an empty or partial one.
    if (written && (copy_mode(file.get(), readable) || durable_io().fsync(file.get()) != 0))
        written = std::unexpected(errno);
    // Closed by hand because close() can report a late write error; release() gives up the
    // descriptor so that the handle does not close it a second time.
    if (written && ::close(file.release()) != 0) written = std::unexpected(errno);
    if (!written) {
        durable_io().unlinkat(AT_FDCWD, name.c_str(), 0);
        return std::unexpected(written.error());
    }
    return std::filesystem::path(name);
}

// Renames without ever replacing; file systems without the flag get a hard link, which refuses a taken name
// too. Without either (FAT, exFAT through FUSE) the name is checked and then renamed onto: every writer of
// the folder holds the operation lock, so no snapshot can take the name in between.
int place_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The result is 0 or an errno value. EEXIST matters to write_snapshot(), which answers it with
    // the next identifier.
    auto& io = durable_io();
    if (io.renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!rename_noreplace_unsupported(last_os_error())) return errno;
    if (io.linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
        // Both names now lead to the same file, so the snapshot stands even if this fails; the
        // leftover name is one that remove_unplaced_snapshots() sweeps up.
        io.unlinkat(AT_FDCWD, from.c_str(), 0);
        return 0;
    }
    if (!links_unsupported(last_os_error())) return errno;
    if (link_status(to)) return EEXIST;
    if (io.renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) return errno;
    return 0;
}

// The first try keeps the identifier as it is; try 2 for snap_20240102_030405_extract gives
// snap_20240102_030405_extract_2.
std::string identifier_for(const std::string& id, unsigned attempt) {
    return attempt == 1 ? id : fmt::format("{}_{}", id, attempt);
}

// A name's place in the history: its identifier without a same-second suffix, then that suffix's number.
std::pair<std::string_view, unsigned long> history_key(std::string_view name) {
    // Expects a name ending in ".json". With snap_20240102_030405_extract_10.json the key is the
    // identifier up to "extract" and 10; without the _10 the number is 1. The returned view points
    // into name, so name must outlive it.
    const std::string_view id = name.substr(0, name.size() - std::string_view(".json").size());
    const auto underscore = id.rfind('_');
    if (underscore == std::string_view::npos || underscore == 0) return {id, 1};
    const std::string_view digits = id.substr(underscore + 1);
    // A suffix made by identifier_for() has no leading zero and at most four digits, so other
    // endings belong to the identifier. The limit of nine digits also keeps std::stoul() in range.
    if (digits.empty() || digits.size() > 9 || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {id, 1};
    const unsigned long number = std::stoul(std::string(digits));
    // The first snapshot gets no suffix, so _1 can only be part of an identifier.
    if (number < 2) return {id, 1};
    return {id.substr(0, underscore), number};
}

// True when b is the later one, which makes this a less-than for sorting from old to new. Suffixes
// compare as numbers, putting _10 after _2, where plain text would put it before. Identifiers
// compare as text, which follows time as long as they carry it in fixed-width digits after the
// same beginning.
bool written_later(std::string_view a, std::string_view b) { return history_key(a) < history_key(b); }

// Whatever goes wrong here is reported as Kind::Read; Kind::Parse is left to read_snapshot(), once
// the text is in hand.
std::expected<std::string, SnapshotReadError> read_limited(const std::filesystem::path& path) {
    using Kind = SnapshotReadError::Kind;
    auto text = read_regular_file(path, kMaxSnapshotBytes);
    if (text) return std::move(*text);
    const auto error = text.error();
    if (error == std::errc::invalid_argument)
        return std::unexpected(SnapshotReadError{Kind::Read, "not a regular file"});
    if (error == std::errc::file_too_large)
        return std::unexpected(SnapshotReadError{Kind::Read, "larger than the 64 MiB a snapshot may hold"});
    return std::unexpected(SnapshotReadError{Kind::Read, os_error_text(error)});
}

}  // namespace

// Deletes whatever bears a temporary's name, including one that a running write has not renamed
// yet, so it must not run beside a writer of the same folder.
void remove_unplaced_snapshots(const std::filesystem::path& folder) {
    const auto dir = open_listing(folder);
    if (!dir) return;
    bool removed = false;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        // The exact length spares longer names that merely share the prefix.
        if (!name.starts_with(kTemporaryPrefix) || name.size() != kTemporaryPrefix.size() + 6) continue;
        // The entry itself goes: a link dropped under such a name is removed, never what it points to.
        if (durable_io().unlinkat(::dirfd(dir.get()), entry->d_name, 0) == 0) removed = true;
    }
    // A removal survives a crash for certain only after the folder itself is flushed; with nothing
    // removed there is nothing to flush.
    if (removed) flush_folder(folder);
}

// Looks at the text after the last dot: a.b.json is a snapshot name, a.json.bak is not.
bool is_snapshot_name(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && name.substr(dot + 1) == "json";
}

// Returns the identifier really used, which may carry a suffix the caller did not give.
// before_placing may be empty; otherwise it is told that identifier after the temporary is flushed
// and before the final name appears, and it is called again with the next one if the name proves
// taken.
std::expected<std::string, std::string> write_snapshot(RollbackSnapshot snapshot,
                                                       const std::filesystem::path& folder,
                                                       const BeforePlacing& before_placing) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return std::unexpected(fmt::format("Failed creating snapshot folder: {}", os_error_text(error)));
    // Kept apart so that each suffix is added to the original: the third try is x_3, not x_2_3.
    const std::string base_id = snapshot.id;
    for (unsigned attempt = 1; attempt <= kMaxSameSecond; ++attempt) {
        snapshot.id = identifier_for(base_id, attempt);
        const auto target = folder / (snapshot.id + ".json");
        // Saves writing a temporary for a name already in use; a name taken after this check is
        // still caught by place_without_replacing().
        if (link_status(target)) continue;
        // Made anew on each try, because the identifier is part of the text.
        auto text = snapshot_text(snapshot);
        if (!text) return std::unexpected(text.error());
        // read_limited() refuses files above the same limit, so a larger snapshot could be written
        // but never read back.
        if (text->size() > kMaxSnapshotBytes)
            return std::unexpected(std::string(
                "Failed writing snapshot: it would be larger than the 64 MiB a snapshot may hold"));
        auto temporary = write_temporary(folder, *text);
        if (!temporary)
            return std::unexpected(
                fmt::format("Failed writing snapshot: {}", system_text(temporary.error())));
        if (before_placing && !before_placing(snapshot.id)) {
            durable_io().unlinkat(AT_FDCWD, temporary->c_str(), 0);
            return std::unexpected(std::string("Failed writing snapshot: its record could not be updated"));
        }
        const int placed = place_without_replacing(*temporary, target);
        if (placed == 0) {
            // Whoever removes the record this snapshot was made from needs its name on disk first.
            if (const auto unflushed = flush_folder(folder))
                return std::unexpected(fmt::format("Failed writing snapshot: {}", os_error_text(unflushed)));
            return snapshot.id;
        }
        // A taken name leads to the next suffix with a fresh temporary; another error ends the
        // write.
        durable_io().unlinkat(AT_FDCWD, temporary->c_str(), 0);
        if (placed != EEXIST)
            return std::unexpected(fmt::format("Failed writing snapshot: {}", system_text(placed)));
    }
    return std::unexpected(fmt::format("Failed writing snapshot: {}", system_text(EEXIST)));
}

std::expected<std::string, std::string> write_snapshot(const RollbackSnapshot& snapshot) {
    return write_snapshot(snapshot, snapshot_dir());
}

// Replaces whatever stands at path in one step, so a reader finds the old text or the new. The
// temporary is made in the same folder because a rename cannot cross file systems.
std::expected<void, std::string> rewrite_snapshot(const RollbackSnapshot& snapshot,
                                                  const std::filesystem::path& path) {
    auto text = snapshot_text(snapshot);
    if (!text) return std::unexpected(text.error());
    const auto folder = path.parent_path();
    auto temporary = write_temporary(folder, *text);
    if (!temporary)
        return std::unexpected(fmt::format("Failed writing snapshot: {}", system_text(temporary.error())));
    if (durable_io().renameat2(AT_FDCWD, temporary->c_str(), AT_FDCWD, path.c_str(), 0) != 0) {
        // Saved before the clean-up, since unlinkat() may change errno.
        const int error = errno;
        durable_io().unlinkat(AT_FDCWD, temporary->c_str(), 0);
        return std::unexpected(fmt::format("Failed writing snapshot: {}", system_text(error)));
    }
    if (const auto unflushed = flush_folder(folder))
        return std::unexpected(fmt::format("Failed writing snapshot: {}", os_error_text(unflushed)));
    return {};
}

std::expected<std::filesystem::path, SnapshotAbsence> latest_snapshot_file(
    const std::filesystem::path& folder) {
    const auto dir = open_listing(folder);
    // A folder that cannot be opened for whatever reason counts as NoFolder; NoSnapshot means it
    // was read and held no snapshot name.
    if (!dir) return std::unexpected(SnapshotAbsence::NoFolder);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get()))
        if (is_snapshot_name(entry->d_name)) names.emplace_back(entry->d_name);
    if (names.empty()) return std::unexpected(SnapshotAbsence::NoSnapshot);
    return folder / *std::max_element(names.begin(), names.end(), written_later);
}

std::expected<std::filesystem::path, std::string> named_snapshot_file(const std::filesystem::path& folder,
                                                                      const std::string& id) {
    // The allowed characters exclude the slash, so the joined path cannot leave folder. The limit
    // of 200 leaves room for ".json" within the usual 255-byte limit on names.
    const bool plausible =
        !id.empty() && id.front() != '.' && id.size() <= 200 && std::all_of(id.begin(), id.end(), [](char c) {
            // std::isalnum() is undefined for negative values, which a plain char can hold for
            // bytes above 127.
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
        });
    const auto file = folder / (id + ".json");
    if (!plausible || !link_status(file))
        return std::unexpected(fmt::format("No rollback snapshot named {} was found.", id));
    return file;
}

// The folders are tried in the order given, and the first one holding the name wins.
std::expected<std::filesystem::path, std::string> named_snapshot_file(
    const std::vector<std::filesystem::path>& folders, const std::string& id) {
    for (const auto& folder : folders)
        if (auto file = named_snapshot_file(folder, id)) return file;
    return std::unexpected(fmt::format("No rollback snapshot named {} was found.", id));
}

std::vector<std::filesystem::path> snapshots_newest_first(const std::filesystem::path& folder) {
    // Runs before the listing, so that snapshots which recovery puts in the folder are found as
    // well.
    recover_unfinished_operations(folder);
    std::vector<std::string> names = folder_names(folder);
    std::erase_if(names, [](const std::string& name) { return !is_snapshot_name(name); });
    // The swapped arguments turn the old-to-new order of written_later() into newest first.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return written_later(b, a); });
    std::vector<std::filesystem::path> files;
    for (const auto& name : names) files.push_back(folder / name);
    return files;
}

std::vector<std::filesystem::path> snapshots_newest_first(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> files;
    for (const auto& folder : folders) {
        auto found = snapshots_newest_first(folder);
        files.insert(files.end(), found.begin(), found.end());
    }
    // The lists arrive sorted one by one and still have to be merged. The stable sort keeps the
    // order of the folders for equal names, so the earlier folder comes first, as in
    // named_snapshot_file().
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return written_later(b.filename().native(), a.filename().native());
    });
    return files;
}

std::vector<std::filesystem::path> unsealed_journals(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> journals;
    for (const auto& folder : folders) {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
        // A folder that cannot be opened adds nothing and does not stop the search.
        if (!dir) continue;
        while (const dirent* entry = ::readdir(dir.get()))
            if (is_journal_name(entry->d_name)) journals.push_back(folder / entry->d_name);
    }
    // readdir() gives no fixed order; sorting lets unsealed_journal_text() name the same journal
    // each time.
    std::sort(journals.begin(), journals.end());
    return journals;
}

std::optional<std::string> unsealed_journal_text(const std::vector<std::filesystem::path>& folders) {
    const auto journals = unsealed_journals(folders);
    if (journals.empty()) return std::nullopt;
    return fmt::format(
        "No snapshot is ready to undo, but the record of an operation, {}, has not become one yet (is its "
        "folder full or read-only?). Make room there and run undo again; the record is kept until then.",
        path_text(journals.front()));
}

// Goes through the file steps of a real write with a tiny file, so a full, read-only or unsuitable
// folder shows before an operation depends on it. The folder must already exist, since nothing
// here creates it.
std::error_code check_snapshot_placing(const std::filesystem::path& folder) {
    auto temporary = write_temporary(folder, "{}");
    if (!temporary) return {temporary.error(), std::generic_category()};
    // "placed" has six letters, like the part mkostemp() fills in, so remove_unplaced_snapshots()
    // also clears a probe left by an interrupted check.
    const auto probe = folder / fmt::format("{}placed", kTemporaryPrefix);
    const int placed = place_without_replacing(*temporary, probe);
    if (placed != 0) {
        durable_io().unlinkat(AT_FDCWD, temporary->c_str(), 0);
        return {placed, std::generic_category()};
    }
    if (durable_io().unlinkat(AT_FDCWD, probe.c_str(), 0) != 0) return last_os_error();
    return {};
}

std::expected<std::filesystem::path, SnapshotAbsence> find_latest_snapshot(
    const std::filesystem::path& folder) {
    recover_unfinished_operations(folder);
    return latest_snapshot_file(folder);
}

// When no folder has a snapshot, the first one is asked again just to tell NoFolder from
// NoSnapshot. front() needs snapshot_dirs() to give at least one folder.
std::expected<std::filesystem::path, SnapshotAbsence> find_latest_snapshot() {
    const auto folders = snapshot_dirs();
    const auto files = snapshots_newest_first(folders);
    if (!files.empty()) return files.front();
    return find_latest_snapshot(folders.front());
}

std::expected<RollbackSnapshot, SnapshotReadError> read_snapshot(const std::filesystem::path& path) {
    using Kind = SnapshotReadError::Kind;
    auto text = read_limited(path);
    if (!text) return std::unexpected(text.error());
    // Checked before parsing, so that bad bytes count as a read failure and not as a JSON syntax
    // fault.
    if (!is_valid_utf8(*text))
        return std::unexpected(SnapshotReadError{Kind::Read, "stream did not contain valid UTF-8"});
    auto snapshot = parse_snapshot(*text);
    if (!snapshot) return std::unexpected(SnapshotReadError{Kind::Parse, snapshot.error()});
    return *snapshot;
}

// Takes the result of a lookup as it comes, failed or not, and turns each failure into a message
// for the user. The kind of a read error decides whether the file is called unreadable or invalid.
std::expected<RollbackSnapshot, std::string> snapshot_to_undo(
    const std::expected<std::filesystem::path, SnapshotAbsence>& latest) {
    if (!latest) {
        if (latest.error() == SnapshotAbsence::NoFolder)
            return std::unexpected(std::string("No rollback snapshots found yet."));
        return std::unexpected(std::string("No rollback snapshots available to undo."));
    }
    auto snapshot = read_snapshot(*latest);
    if (!snapshot) {
        if (snapshot.error().kind == SnapshotReadError::Kind::Read)
            return std::unexpected(fmt::format("Failed reading snapshot: {}", snapshot.error().message));
        return std::unexpected(fmt::format("Invalid snapshot file: {}", snapshot.error().message));
    }
    return std::move(*snapshot);
}

}  // namespace kernwell

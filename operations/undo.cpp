#include "operations/undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "core/durable_io.h"
#include "core/durable_steps.h"
#include "core/file_status.h"
#include "core/locations.h"
#include "core/os_error.h"
#include "core/text.h"
#include "operations/file_copy.h"
#include "operations/folder_handle.h"
#include "operations/hidden_undo.h"
#include "operations/journal.h"
#include "operations/operation_lock.h"
#include "operations/protection_guard.h"
#include "operations/snapshot_store.h"
#include "operations/source_file.h"
#include "operations/tally.h"
#include "scanner/protection.h"

namespace kernwell {
namespace {

constexpr std::size_t kNoteCap = 6;
// Files put back are flushed in batches: one flush covers this many copies (or bytes), then the moved files
// go.
constexpr std::size_t kBatchFiles = 64;
constexpr std::size_t kBatchBytes = 64u << 20;

// What became of one entry. Retry entries stay in the snapshot for the next undo; conflicts (another file
// stands in the way) and refusals (an entry Kernwell cannot have written, or one that now leads somewhere it
// never acts) are set aside in a record that no later undo stops at, so that no entry is forgotten.
// Pending: its copy waits for the batch's flush.
enum class Fate { Restored, PassedOver, Retry, Conflict, Refused, Pending };

struct Replay {
    Fate fate;
    std::string reason;
};

Replay done(Fate fate) { return {fate, {}}; }
Replay retry(const std::error_code& error) { return {Fate::Retry, os_error_text(error)}; }
Replay retry(int error) { return {Fate::Retry, os_error_text(error)}; }
Replay refused(std::string reason) { return {Fate::Refused, std::move(reason)}; }

// Absolute, with no empty, "." or ".." component and no NUL: the only form Kernwell records.
bool clean_absolute(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
    if (path == "/") return true;
    if (path.back() == '/' || path.find("//") != std::string::npos) return false;
    return path.find("/./") == std::string::npos && path.find("/../") == std::string::npos &&
           !path.ends_with("/.") && !path.ends_with("/..");
}

bool is_protected_path(const std::string& path) { return protection_reason(path, std::nullopt).has_value(); }

// A regular file with the moved file's bytes stands at the original path: an undo cut short put it there.
bool identical_file_stands(const std::filesystem::path& original, const SourceFile& moved) {
    const auto standing = link_status(original);
    if (!standing || !S_ISREG(standing->st_mode)) return false;
    auto existing = SourceFile::open(original);
    return existing && same_content(existing->file(), moved.file());
}

// A moved file whose copy has been filled in its original folder but has no name yet.
struct PendingRestore {
    const RollbackEntry* entry;
    SourceFile moved;
    FileHandle folder;  // declared before the copy, which refers to it and goes first
    UnnamedCopy copy;
};

class Replayer {
  public:
    Replayer(const RollbackSnapshot& snapshot, Tally& tally, OperationProgress* progress)
        : snapshot_(snapshot), tally_(tally), progress_(progress) {}

    Replay replay(const RollbackEntry& entry) {
        if (!clean_absolute(snapshot_.destination_dir))
            return refused("the snapshot's folder is not an absolute, normalised path");
        if (is_system_path(snapshot_.destination_dir))
            return refused("the snapshot's folder is a system folder, where Kernwell never writes");
        if (!clean_absolute(entry.original_path) || !clean_absolute(entry.moved_to_path))
            return refused("the path is not absolute and normalised");
        const std::string& destination = snapshot_.destination_dir;
        const std::string prefix = destination == "/" ? destination : destination + "/";
        if (!entry.moved_to_path.starts_with(prefix) || entry.moved_to_path.size() == prefix.size())
            return refused(
                fmt::format("the recorded file lies outside the snapshot's folder {}", destination));
        if (is_protected_path(entry.moved_to_path)) return refused("the recorded file is a protected font");

        auto moved = open_moved(entry.moved_to_path.substr(prefix.size()));
        if (!moved) return moved.error();
        const auto real = moved->real_path();
        if (!real || is_protected_path(*real)) return refused("the recorded file is a protected font");
        if (is_system_path(*real)) return refused("the recorded file lies in a system folder");
        if (entry.was_copy) return clean_copy(entry, *moved);
        return restore(entry, std::move(*moved));
    }

    bool batch_full() const { return pending_.size() >= kBatchFiles || pending_bytes_ >= kBatchBytes; }

    // Flushes the batch's copies, gives them their original names, flushes those folders and only then
    // deletes the moved files; what became of each pending entry.
    std::vector<std::pair<const RollbackEntry*, Replay>> settle() {
        std::vector<std::pair<const RollbackEntry*, Replay>> outcomes;
        flush_copies(outcomes);
        if (progress_ && progress_->before_restores_named) progress_->before_restores_named();
        std::vector<PendingRestore*> named;
        for (auto& item : pending_) {
            if (!item.entry) continue;  // its flush failed
            const std::filesystem::path original(item.entry->original_path);
            auto linked = item.copy.link_as(original.filename().native());
            if (linked ||
                (linked.error() == std::errc::file_exists && identical_file_stands(original, item.moved))) {
                named.push_back(&item);
            } else if (linked.error() == std::errc::file_exists) {
                outcomes.push_back({item.entry, {Fate::Conflict, os_error_text(EEXIST)}});
            } else {
                outcomes.push_back({item.entry, retry(linked.error())});
            }
        }
        std::set<std::pair<dev_t, ino_t>> flushed;
        for (auto* item : named) {
            struct stat st {};
            const bool known = ::fstat(item->folder.get(), &st) == 0;
            if (!known || (!flushed.contains({st.st_dev, st.st_ino}) && flush_folder(item->folder.get()))) {
                outcomes.push_back({item->entry, retry(errno)});
                continue;
            }
            flushed.insert({st.st_dev, st.st_ino});
            tally_.changed_folder(std::filesystem::path(item->entry->original_path).parent_path());
            outcomes.push_back({item->entry, remove_moved(item->entry->moved_to_path, item->moved)});
        }
        pending_.clear();
        pending_bytes_ = 0;
        return outcomes;
    }

  private:
    // The recorded file, reached from the snapshot's folder without following any link below it.
    std::expected<SourceFile, Replay> open_moved(const std::filesystem::path& relative) {
        if (!destination_) {
            auto opened = open_folder(snapshot_.destination_dir);
            if (!opened) {
                if (opened.error() == std::errc::no_such_file_or_directory)
                    return std::unexpected(done(Fate::PassedOver));
                return std::unexpected(retry(opened.error()));
            }
            destination_ = std::move(*opened);
        }
        auto folder = open_subfolders(*destination_, relative.parent_path(), false);
        if (!folder) {
            if (folder.error() == std::errc::no_such_file_or_directory)
                return std::unexpected(done(Fate::PassedOver));
            return std::unexpected(refused("a folder on the way to the recorded file is not a folder"));
        }
        const std::string name = relative.filename().native();
        struct stat st {};
        if (::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return std::unexpected(done(Fate::PassedOver));
            return std::unexpected(retry(errno));
        }
        if (!S_ISREG(st.st_mode)) return std::unexpected(refused("the recorded file is not a regular file"));
        auto file = SourceFile::open_at(std::move(*folder), name);
        if (!file) return std::unexpected(retry(file.error()));
        return std::move(*file);
    }

    Replay remove_moved(const std::string& moved_to_path, const SourceFile& moved) {
        auto removed = moved.remove_if_unchanged();
        if (!removed) return retry(removed.error());
        if (!*removed) return {Fate::Retry, "the file changed while it was being restored"};
        tally_.changed_folder(std::filesystem::path(moved_to_path).parent_path());
        return done(Fate::Restored);
    }

    // A copy goes only while an identical file still stands at the original path: never the last copy.
    Replay clean_copy(const RollbackEntry& entry, const SourceFile& copy) {
        auto original = SourceFile::open(entry.original_path);
        if (!original) {
            if (original.error() == std::errc::no_such_file_or_directory)
                return {Fate::Conflict, os_error_text(original.error())};
            return retry(original.error());
        }
        if (original->status().st_dev == copy.status().st_dev &&
            original->status().st_ino == copy.status().st_ino)
            return {Fate::Conflict, "it is the original file itself"};
        if (!same_content(original->file(), copy.file()))
            return {Fate::Conflict, fmt::format("the file at {} differs from it", entry.original_path)};
        return remove_moved(entry.moved_to_path, copy);
    }

    // Puts the file back under its original name, never over another file; an identical file already there
    // counts as restored, so an undo that was cut short can run again. The copy takes its name once its batch
    // is on disk.
    Replay restore(const RollbackEntry& entry, SourceFile moved) {
        const std::filesystem::path original(entry.original_path);
        if (is_protected_path(entry.original_path))
            return refused("the original path is a protected font folder");
        if (is_system_path(entry.original_path)) return refused("the original path lies in a system folder");
        if (link_status(original)) {
            if (identical_file_stands(original, moved)) return remove_moved(entry.moved_to_path, moved);
            // An empty written file holds nothing to put back: a crash left the name claimed and unfilled,
            // before the source, which still stands, could go.
            if (moved.status().st_size == 0) return remove_moved(entry.moved_to_path, moved);
            if (!remove_empty_claim(original)) return {Fate::Conflict, os_error_text(EEXIST)};
        }
        auto folder = original_folder(original.parent_path());
        if (!folder) return folder.error();
        // Fonts need no execute bit, and a crafted snapshot must not leave a program behind.
        struct stat wanted = moved.status();
        wanted.st_mode &= ~static_cast<mode_t>(0111);
        auto copy = UnnamedCopy::fill(moved.file(), wanted, *folder);
        if (!copy) return retry(copy.error());
        pending_bytes_ += static_cast<std::size_t>(moved.status().st_size);
        pending_.push_back({&entry, std::move(moved), std::move(*folder), std::move(*copy)});
        return done(Fate::Pending);
    }

    // An empty regular file at the original path is what a restore cut short on a file system without links
    // leaves (the name claimed, the copy not yet renamed onto it); it holds nothing, so it may give way.
    static bool remove_empty_claim(const std::filesystem::path& original) {
        auto folder = open_folder(original.parent_path());
        if (!folder) return false;
        const std::string name = original.filename().native();
        struct stat st {};
        if (::fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size != 0)
            return false;
        return durable_io().unlinkat(folder->get(), name.c_str(), 0) == 0;
    }

    // The batch's content on disk: one flush per file system, or each copy on its own where that fails.
    void flush_copies(std::vector<std::pair<const RollbackEntry*, Replay>>& outcomes) {
        std::vector<int> copies;
        for (const auto& item : pending_) copies.push_back(item.copy.file().get());
        if (!sync_file_systems(copies)) return;
        for (auto& item : pending_) {
            if (auto flushed = item.copy.flush(); !flushed) {
                outcomes.push_back({item.entry, retry(flushed.error())});
                item.entry = nullptr;
            }
        }
    }

    // The original folder, recreated when it has gone, but never under a name that was replaced on the way
    // into the snapshot.
    std::expected<FileHandle, Replay> original_folder(const std::filesystem::path& folder) {
        std::filesystem::path existing = folder;
        while (!path_exists(existing) && existing.has_relative_path()) existing = existing.parent_path();
        const std::string missing =
            folder.native().substr(std::min(existing.native().size(), folder.native().size()));
        if (missing.find("\xEF\xBF\xBD") != std::string::npos)
            return std::unexpected(refused("its folder is gone and its name was not recorded exactly"));
        std::error_code error;
        if (!is_folder(folder)) std::filesystem::create_directories(folder, error);
        if (error) return std::unexpected(retry(error));
        auto opened = open_folder(folder);
        if (!opened) return std::unexpected(retry(opened.error()));
        return std::move(*opened);
    }

    const RollbackSnapshot& snapshot_;
    Tally& tally_;
    OperationProgress* progress_;
    std::optional<FileHandle> destination_;
    std::vector<PendingRestore> pending_;
    std::size_t pending_bytes_ = 0;
};

std::string failure_note(const RollbackEntry& entry, const std::string& reason) {
    if (entry.was_copy) return fmt::format("Could not clean copy {}: {}", entry.moved_to_path, reason);
    return fmt::format("Could not restore {}: {}", entry.original_path, reason);
}

// Keeps the entries that may succeed later in the snapshot, and sets the others aside beside it.
void keep_unfinished(const std::filesystem::path& file, const RollbackSnapshot& snapshot,
                     std::vector<RollbackEntry> retry, std::vector<RollbackEntry> set_aside, Tally& tally) {
    if (!set_aside.empty()) {
        RollbackSnapshot aside = snapshot;
        aside.entries = std::move(set_aside);
        auto aside_path = file;
        aside_path += ".unresolved";
        for (unsigned n = 2; path_exists(aside_path); ++n)
            aside_path = fmt::format("{}.{}.unresolved", file.native(), n);
        if (auto written = rewrite_snapshot(aside, aside_path); written)
            tally.add_note(
                fmt::format("{} files could not be put back; where they are is listed in {}, which no "
                            "later undo stops at.",
                            aside.entries.size(), path_text(aside_path)));
        else
            retry.insert(retry.end(), aside.entries.begin(), aside.entries.end());
    }
    if (retry.empty()) {
        durable_io().unlinkat(AT_FDCWD, file.c_str(), 0);
        return;
    }
    RollbackSnapshot kept = snapshot;
    kept.entries = std::move(retry);
    if (auto written = rewrite_snapshot(kept, file); !written) {
        tally.add_note(fmt::format("The snapshot {} was left as it was ({}); undo again to finish it.",
                                   path_text(file), written.error()));
        return;
    }
    tally.add_note(
        fmt::format("{} files were not put back yet; they stay in the snapshot {}, and the next undo "
                    "tries them again.",
                    kept.entries.size(), path_text(file)));
}

}  // namespace

namespace {

// The text of an undo that cannot replay file, and which older snapshot can still be undone.
std::string blocked(const std::string& reason, const std::vector<std::filesystem::path>& files,
                    const std::filesystem::path& file) {
    const auto at = std::find(files.begin(), files.end(), file);
    if (at == files.end() || std::next(at) == files.end()) return reason;
    const std::string next = std::next(at)->stem().native();
    return fmt::format("{}\nThe snapshot before it can still be undone: kernwell undo --snapshot {}", reason,
                       next);
}

// The file undo takes from the snapshot folders, newest first in files: the one named, or the newest.
std::expected<std::filesystem::path, std::string> snapshot_file(
    const std::vector<std::filesystem::path>& folders, const std::vector<std::filesystem::path>& files,
    const std::optional<std::string>& id) {
    if (id) return named_snapshot_file(folders, *id);
    if (!files.empty()) return files.front();
    if (auto journal = unsealed_journal_text(folders)) return std::unexpected(*journal);
    return std::unexpected(snapshot_to_undo(latest_snapshot_file(folders.front())).error());
}

std::expected<OperationLock, std::string> lock_for_undo(const std::filesystem::path& folder) {
    auto lock = OperationLock::take(folder);
    if (lock) return std::move(*lock);
    if (lock.error() == std::errc::resource_unavailable_try_again)
        return std::unexpected(std::string(kBusyText));
    return std::unexpected(
        fmt::format("Cannot lock the snapshot folder for undo: {}", os_error_text(lock.error())));
}

}  // namespace

OperationOutcome undo_last_operation(OperationProgress* progress) { return undo_operation({}, progress); }

OperationOutcome undo_operation(const std::optional<std::string>& snapshot_id, OperationProgress* progress) {
    if (auto problem = home_problem()) return std::unexpected(*problem);
    std::vector<std::filesystem::path> folders;
    for (const auto& folder : snapshot_dirs())
        if (is_folder(folder)) folders.push_back(folder);
    if (folders.empty()) return std::unexpected(std::string("No rollback snapshots found yet."));
    // Operations lock the folder they write their record into; older places are locked as they are used.
    std::optional<OperationLock> current;
    if (const auto primary = snapshot_dir(); is_folder(primary)) {
        auto taken = lock_for_undo(primary);
        if (!taken) return std::unexpected(taken.error());
        current = std::move(*taken);
        recover_journals(primary);
    }
    // The other folders' unfinished operations become snapshots too, unless an operation is running there.
    const auto files = snapshots_newest_first(folders);
    const auto file = snapshot_file(folders, files, snapshot_id);
    if (!file) return std::unexpected(file.error());
    const auto folder = file->parent_path();
    std::optional<OperationLock> older;
    if (folder != snapshot_dir()) {
        auto taken = lock_for_undo(folder);
        if (!taken) return std::unexpected(taken.error());
        older = std::move(*taken);
        recover_journals(folder);
    }
    const auto snapshot = snapshot_to_undo(*file);
    if (!snapshot) return std::unexpected(blocked(snapshot.error(), files, *file));
    if (is_hidden_rules_snapshot(*snapshot)) return undo_hidden_rules(*file, *snapshot);
    // An unplugged volume looks like a folder whose files were all deleted: the snapshot must outlive it.
    if (!snapshot->entries.empty() && clean_absolute(snapshot->destination_dir) &&
        !path_exists(snapshot->destination_dir))
        return std::unexpected(blocked(
            fmt::format("The folder {} that this operation wrote into is not there (is it on a removable "
                        "volume that is not mounted?), so nothing was undone; the snapshot {} is kept for "
                        "when it is back.",
                        snapshot->destination_dir, snapshot->id),
            files, *file));

    Tally tally(kNoteCap);
    Replayer replayer(*snapshot, tally, progress);
    std::vector<RollbackEntry> retry, set_aside;
    ProgressSteps steps(progress, snapshot->entries.size());
    const auto record = [&](const RollbackEntry& entry, const Replay& replay) {
        if (replay.fate == Fate::Restored) tally.processed();
        if (replay.fate == Fate::Restored || replay.fate == Fate::PassedOver) return;
        tally.failed(failure_note(entry, replay.reason));
        if (replay.fate == Fate::Retry) retry.push_back(entry);
        if (replay.fate == Fate::Conflict || replay.fate == Fate::Refused) set_aside.push_back(entry);
    };
    const auto settle = [&] {
        for (const auto& [entry, replay] : replayer.settle()) record(*entry, replay);
    };
    for (const auto& entry : snapshot->entries) {
        if (steps.stop_requested()) {
            retry.push_back(entry);
            continue;
        }
        const Replay replay = replayer.replay(entry);
        steps.step();
        if (replay.fate != Fate::Pending) record(entry, replay);
        if (replayer.batch_full()) settle();
    }
    settle();
    keep_unfinished(*file, *snapshot, std::move(retry), std::move(set_aside), tally);
    if (steps.done() < snapshot->entries.size()) tally.add_note(steps.stopped_note());
    return tally.finish("undo", snapshot->destination_dir, snapshot->id);
}

}  // namespace kernwell

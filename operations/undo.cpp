#include "operations/undo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/core.h>

#include "operations/file_copy.h"
#include "operations/snapshot_store.h"
#include "operations/tally.h"

namespace kernwell {
namespace {

constexpr std::size_t kNoteCap = 6;

std::error_code last_error() { return {errno, std::generic_category()}; }

std::string restore_failed(const RollbackEntry& entry, const std::error_code& error) {
    return fmt::format("Could not restore {}: {}", entry.original_path, error.message());
}

// The copy is deleted only while a different file still stands at the original path.
std::expected<void, std::error_code> delete_extra_copy(const RollbackEntry& entry, const struct stat& copy) {
    struct stat original {};
    if (::stat(entry.original_path.c_str(), &original) != 0) return std::unexpected(last_error());
    if (!S_ISREG(original.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    if (original.st_dev == copy.st_dev && original.st_ino == copy.st_ino)
        return std::unexpected(std::make_error_code(std::errc::file_exists));
    if (::unlink(entry.moved_to_path.c_str()) != 0) return std::unexpected(last_error());
    return {};
}

void undo_copy(const RollbackEntry& entry, Tally& tally) {
    struct stat copy {};
    if (::stat(entry.moved_to_path.c_str(), &copy) != 0) return;
    auto deleted = delete_extra_copy(entry, copy);
    if (deleted) {
        tally.changed_folder(std::filesystem::path(entry.moved_to_path).parent_path());
        return tally.processed();
    }
    tally.failed(fmt::format("Could not clean copy {}: {}", entry.moved_to_path, deleted.error().message()));
}

// Copies the file back into a name nobody holds, flushed, and only then deletes the moved file.
void undo_move(const RollbackEntry& entry, Tally& tally) {
    struct stat moved {};
    if (::stat(entry.moved_to_path.c_str(), &moved) != 0) return;
    const std::filesystem::path original(entry.original_path);
    std::error_code ignored;
    if (original.has_parent_path()) std::filesystem::create_directories(original.parent_path(), ignored);
    auto source = open_regular_file(entry.moved_to_path);
    if (!source) return tally.failed(restore_failed(entry, source.error()));
    if (auto copied = copy_into_new_file(*source, original, true); !copied)
        return tally.failed(restore_failed(entry, copied.error()));
    tally.changed_folder(original.parent_path());
    if (::unlink(entry.moved_to_path.c_str()) != 0) return tally.failed(restore_failed(entry, last_error()));
    tally.changed_folder(std::filesystem::path(entry.moved_to_path).parent_path());
    tally.processed();
}

}  // namespace

OperationOutcome undo_last_operation(OperationProgress* progress) {
    const auto latest = find_latest_snapshot();
    if (!latest) {
        if (latest.error() == SnapshotAbsence::NoFolder)
            return std::unexpected(std::string("No rollback snapshots found yet."));
        return std::unexpected(std::string("No rollback snapshots available to undo."));
    }
    const auto snapshot = read_snapshot(*latest);
    if (!snapshot) {
        if (snapshot.error().kind == SnapshotReadError::Kind::Read)
            return std::unexpected(fmt::format("Failed reading snapshot: {}", snapshot.error().message));
        return std::unexpected(fmt::format("Invalid snapshot file: {}", snapshot.error().message));
    }
    Tally tally(kNoteCap);
    ProgressSteps steps(progress, snapshot->entries.size());
    for (const auto& entry : snapshot->entries) {
        if (steps.stop_requested()) break;
        if (entry.was_copy)
            undo_copy(entry, tally);
        else
            undo_move(entry, tally);
        steps.step();
    }
    // A stopped undo keeps the snapshot: the next one passes over the entries already replayed.
    if (steps.done() < snapshot->entries.size())
        tally.add_note(steps.stopped_note());
    else
        ::unlink(latest->c_str());
    return tally.finish("undo", snapshot->destination_dir, snapshot->id);
}

}  // namespace kernwell

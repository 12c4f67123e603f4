#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/records.h"

// Rollback snapshot files "{id}.json" in the snapshot folder; the newest name in byte order is the one undo
// takes.
namespace kernwell {

enum class SnapshotAbsence { NoSnapshot, NoFolder };

struct SnapshotReadError {
    enum class Kind { Read, Parse };
    Kind kind;
    std::string message;
};

// Called with the identifier chosen, just before the flushed file takes its name; false gives up.
using BeforePlacing = std::function<bool(const std::string& id)>;

// Writes the snapshot atomically into folder, never over an existing file: a taken "{id}.json" makes the
// identifier "{id}_2", "{id}_3", … Gives the identifier written, or the error text.
std::expected<std::string, std::string> write_snapshot(RollbackSnapshot snapshot,
                                                       const std::filesystem::path& folder,
                                                       const BeforePlacing& before_placing = {});
std::expected<std::string, std::string> write_snapshot(const RollbackSnapshot& snapshot);

// Replaces the snapshot file at path, atomically, by this one (an undo that keeps its failed entries).
std::expected<void, std::string> rewrite_snapshot(const RollbackSnapshot& snapshot,
                                                  const std::filesystem::path& path);

// The snapshot file of the folder that was written last: the greatest ".json" name in byte order, where a
// same-second suffix "_2", "_3", … "_10" counts by its number. Operations that a dead process left unfinished
// are turned into snapshots first, unless another operation is running.
std::expected<std::filesystem::path, SnapshotAbsence> find_latest_snapshot(
    const std::filesystem::path& folder);
std::expected<std::filesystem::path, SnapshotAbsence> find_latest_snapshot();
// The same pick without the recovery, for a caller that has already done it.
std::expected<std::filesystem::path, SnapshotAbsence> latest_snapshot_file(
    const std::filesystem::path& folder);

// The file of the snapshot with this identifier in folder, or the text that says there is none; an identifier
// that could name anything but a snapshot file of the folder is refused the same way.
std::expected<std::filesystem::path, std::string> named_snapshot_file(const std::filesystem::path& folder,
                                                                      const std::string& id);
// The same in the first of these folders that holds it.
std::expected<std::filesystem::path, std::string> named_snapshot_file(
    const std::vector<std::filesystem::path>& folders, const std::string& id);

// Every snapshot file of the folder, newest first: the order in which undo takes them, after the same
// recovery of unfinished operations as find_latest_snapshot. Empty when the folder cannot be listed.
std::vector<std::filesystem::path> snapshots_newest_first(const std::filesystem::path& folder);
// The same over several folders (those that snapshot_dirs gives), merged in one order.
std::vector<std::filesystem::path> snapshots_newest_first(const std::vector<std::filesystem::path>& folders);

// The journals in these folders that have not become snapshots (a full or refusing disk keeps them), for a
// text that names them where "no snapshot" would mislead.
std::vector<std::filesystem::path> unsealed_journals(const std::vector<std::filesystem::path>& folders);
// The text for a folder without snapshots that still holds unsealed journals, or nothing.
std::optional<std::string> unsealed_journal_text(const std::vector<std::filesystem::path>& folders);

// Makes sure that a snapshot can be placed in folder, as it will be at the end of an operation: a small file
// is written, flushed, placed and removed. The system's error otherwise.
std::error_code check_snapshot_placing(const std::filesystem::path& folder);

// Removes the temporary files of snapshots that a process ended before placing; their journal still holds
// what they recorded. Only for a holder of the operation lock, since a live writer's file looks the same.
void remove_unplaced_snapshots(const std::filesystem::path& folder);

// True for a name whose extension, the text after its last dot, is exactly "json" (".json" included).
bool is_snapshot_name(std::string_view name);
// Snapshot files larger than this are refused unread.
inline constexpr std::size_t kMaxSnapshotBytes = 64u << 20;

// Reads a snapshot file; anything but a regular file of sane size is refused as a read error, without ever
// blocking on it.
std::expected<RollbackSnapshot, SnapshotReadError> read_snapshot(const std::filesystem::path& path);

// The snapshot undo takes, read from the latest candidate found, or the text that tells why there is none.
std::expected<RollbackSnapshot, std::string> snapshot_to_undo(
    const std::expected<std::filesystem::path, SnapshotAbsence>& latest);

}  // namespace kernwell

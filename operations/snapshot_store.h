#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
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

// Writes the snapshot atomically into folder, never over an existing file: a taken "{id}.json" makes the
// identifier
// "{id}_2", "{id}_3", … Gives the identifier written, or the error text.
std::expected<std::string, std::string> write_snapshot(RollbackSnapshot snapshot,
                                                       const std::filesystem::path& folder);
std::expected<std::string, std::string> write_snapshot(const RollbackSnapshot& snapshot);

// The ".json" file of the folder whose name sorts last byte by byte.
std::expected<std::filesystem::path, SnapshotAbsence> find_latest_snapshot(
    const std::filesystem::path& folder);
std::expected<std::filesystem::path, SnapshotAbsence> find_latest_snapshot();

std::expected<RollbackSnapshot, SnapshotReadError> read_snapshot(const std::filesystem::path& path);

// Builds and writes, best effort, the snapshot of an operation that placed at least one file; the identifier
// to report (also when writing failed), or nothing when there are no entries.
std::optional<std::string> record_snapshot(const std::string& id, std::string action_label,
                                           std::string destination_dir, std::vector<RollbackEntry> entries);

}  // namespace kernwell

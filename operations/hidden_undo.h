#pragma once

#include <filesystem>

#include "core/records.h"
#include "operations/operation.h"

// Undo of a hide or show: each fontconfig file the change replaced gets its previous content back (or goes,
// when there was none), atomically; run again after a crash, it writes the same content again.
namespace kernwell {

// True for the snapshot of a hide or show: every entry names Kernwell's fontconfig file.
bool is_hidden_rules_snapshot(const RollbackSnapshot& snapshot);

// Replays the snapshot read from file; the caller holds the operation lock. The snapshot is removed when
// every file is back, and keeps the entries that failed otherwise.
OperationOutcome undo_hidden_rules(const std::filesystem::path& file, const RollbackSnapshot& snapshot);

}  // namespace kernwell

#pragma once

#include <optional>
#include <string>

#include "operations/operation.h"

namespace kernwell {

// Undoes the newest snapshot. One that cannot be replayed (unreadable, or its folder is not there) is kept,
// and the refusal names the snapshot before it.
OperationOutcome undo_last_operation(OperationProgress* progress = nullptr);
// Undoes the snapshot with this identifier, or the newest one without.
OperationOutcome undo_operation(const std::optional<std::string>& snapshot_id,
                                OperationProgress* progress = nullptr);

}  // namespace kernwell

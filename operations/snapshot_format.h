#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/records.h"

// The text of a rollback snapshot file: written in one fixed layout, read in any key order.
namespace kernwell {

// Two-space pretty JSON, keys in record order, no newline after the last "}"; fails only on text that is not
// UTF-8.
std::expected<std::string, std::string> snapshot_text(const RollbackSnapshot& snapshot);

// The snapshot, or a fault description ending with "at line L column C". Unknown keys are ignored; a missing
// or repeated field, a value of the wrong type and trailing text are faults.
std::expected<RollbackSnapshot, std::string> parse_snapshot(std::string_view text);

}  // namespace kernwell

#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "core/records.h"

// The text of a rollback snapshot file: written in one fixed layout, read in any key order.
namespace kernwell {

// Two-space pretty JSON, keys in record order, no newline after the last "}"; fails only on text that is not
// UTF-8.
std::expected<std::string, std::string> snapshot_text(const RollbackSnapshot& snapshot);

// The bytes that one more entry adds to a snapshot's text, its separator included: an operation counts them
// so that it never records more than a reader accepts.
std::size_t entry_text_bytes(const RollbackEntry& entry);
// The bytes of a snapshot's text without its entries, for any label and identifier an operation gives.
std::size_t snapshot_frame_bytes(const std::string& destination_dir);

// The snapshot, or a fault description ending with "at line L column C". Unknown keys are ignored; a missing
// or repeated field, a value of the wrong type and trailing text are faults.
std::expected<RollbackSnapshot, std::string> parse_snapshot(std::string_view text);

}  // namespace kernwell

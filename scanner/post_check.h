#pragma once

#include <cstdint>
#include <optional>

#include "scanner/sfnt_cursor.h"
#include "scanner/table_fault.h"

namespace kernwell {

// The post table has a known version and its fixed fields, and in version 2 its glyph name indices.
std::optional<TableFault> post_fault(const SfntCursor& post);

}  // namespace kernwell

#pragma once

#include <optional>

#include "scanner/sfnt_cursor.h"
#include "scanner/table_fault.h"

namespace kernwell {

// The OS/2 table holds the fields of its version, less those its version added last.
std::optional<TableFault> os2_length_fault(const SfntCursor& os2);

}  // namespace kernwell

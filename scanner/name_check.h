#pragma once

#include <optional>

#include "scanner/sfnt_cursor.h"
#include "scanner/table_fault.h"

namespace kernwell {

// The naming table's records (and, in format 1, its language tags) fit in the table, and each text they
// point to lies inside the string storage.
std::optional<TableFault> name_storage_fault(const SfntCursor& name);

}  // namespace kernwell

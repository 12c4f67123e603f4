#pragma once

#include <cstdint>
#include <optional>

#include "scanner/sfnt_cursor.h"
#include "scanner/table_fault.h"

namespace kernwell {

// The CFF header and its INDEX structures (Name, Top DICT, String, Global Subr, and the CharStrings the
// Top DICT points to) lie inside the table, and there is one CharString per glyph.
std::optional<TableFault> cff_fault(const SfntCursor& cff, std::uint16_t glyph_count);

// The same for CFF2: its header, Top DICT, Global Subr INDEX and CharStrings.
std::optional<TableFault> cff2_fault(const SfntCursor& cff2, std::uint16_t glyph_count);

}  // namespace kernwell

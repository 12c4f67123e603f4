#pragma once

#include <optional>
#include <string>

#include "scanner/sfnt_cursor.h"

namespace kernwell {

// The five naming-table slots that a record uses, each trimmed and never empty when present.
struct FaceNames {
    std::optional<std::string> family;                 // name ID 1
    std::optional<std::string> subfamily;              // name ID 2
    std::optional<std::string> postscript;             // name ID 6
    std::optional<std::string> typographic_family;     // name ID 16
    std::optional<std::string> typographic_subfamily;  // name ID 17
};

// One pass over the naming table's records in table order: an English (US) record always takes its slot,
// any other language only fills an empty one. Only Unicode-encoded records that decode are used.
FaceNames read_face_names(SfntCursor table);

// UTF-16BE as UTF-8; nothing when it does not decode: an unpaired surrogate or an odd number of bytes.
std::optional<std::string> utf16be_to_utf8(std::span<const std::uint8_t> bytes);

}  // namespace kernwell

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "scanner/cmap.h"
#include "scanner/sfnt_cursor.h"

namespace kernwell {

// The structural faults that stop the first face of a file from being parsed.
enum class SfntFault {
    MalformedFont,
    UnknownMagic,
    FaceIndexOutOfBounds,
    NoHeadTable,
    NoHheaTable,
    NoMaxpTable
};

std::string_view fault_name(SfntFault fault);

// What the inspection needs of a parsed face; the cursors point into the caller's buffer.
struct SfntFace {
    std::uint16_t units_per_em = 0;
    std::optional<SfntCursor> name_table;
    std::optional<CharacterMap> character_map;  // nothing when there is no usable cmap
};

// Parses face 0 of the file: a plain sfnt, or the first face listed by a "ttcf" collection header.
std::expected<SfntFace, SfntFault> parse_first_face(std::span<const std::uint8_t> file);

}  // namespace kernwell

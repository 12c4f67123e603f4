#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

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

// One entry of a face's table directory; its range lies inside the file.
struct TableRecord {
    std::uint32_t tag = 0;
    std::uint32_t checksum = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// What the inspection needs of a parsed face; the cursors point into the caller's buffer.
struct SfntFace {
    std::uint16_t units_per_em = 0;
    std::optional<SfntCursor> name_table;
    std::optional<CharacterMap> character_map;  // nothing when there is no usable cmap
    // Every table record of the file: face 0's, then those of the other faces a collection lists, each face
    // in directory order.
    std::vector<TableRecord> records;
};

// Parses face 0 of the file: a plain sfnt, or the first face listed by a "ttcf" collection header. Every
// face the file lists must keep its whole directory and every table it lists inside the file (a cut file
// does not), else the fault is MalformedFont.
std::expected<SfntFace, SfntFault> parse_first_face(std::span<const std::uint8_t> file);

}  // namespace kernwell

/*
 * Checks that a CFF or CFF2 table's structure stays inside the table and that it has one
 * CharString per glyph, returning the first fault found or nothing. For CFF, the INDEXes are
 * walked in sequence, since each starts where the previous one ends; for CFF2, the header gives
 * the Top DICT's length. Both paths then search the Top DICT for the CharStrings offset and
 * compare that INDEX's count with the glyph count. Reads that fall outside the data come back
 * empty and end the check.
 */
#include "scanner/cff_check.h"

#include <fmt/core.h>

namespace kernwell {

namespace {

// Where an INDEX ends, how many items it holds and where its first item lies; CFF counts items in 16 bits,
// CFF2 in 32.
struct Index {
    std::uint64_t end = 0;
    std::uint32_t count = 0;
    // The first item as a half-open range, measured from the start of the table like end. Both are
    // equal when the INDEX is empty.
    std::uint64_t first_start = 0, first_end = 0;
};

// Reads a big-endian number of size bytes: 01 2C gives 300. The size must be at most 4, or leading
// bytes would be shifted out; read_index checks that first.
std::optional<std::uint32_t> offset_of(const SfntCursor& t, std::uint64_t at, std::uint8_t size) {
    std::uint32_t value = 0;
    for (std::uint8_t i = 0; i < size; ++i) {
        const auto byte = t.u8(at + i);
        if (!byte) return std::nullopt;
        value = value << 8 | *byte;
    }
    return value;
}

std::optional<std::uint32_t> index_count(const SfntCursor& t, std::uint64_t at, bool wide_count) {
    if (wide_count) return t.u32(at);
    const auto count = t.u16(at);
    if (!count) return std::nullopt;
    return *count;
}

// The offsets start at 1 and never fall, and the last one ends inside the table.
std::optional<Index> read_index(const SfntCursor& t, std::uint64_t at, bool wide_count) {
    const auto count = index_count(t, at, wide_count);
    if (!count) return std::nullopt;
    const std::uint64_t header = at + (wide_count ? 4 : 2);
    // An empty INDEX consists of its count alone, with no offset size or offsets after it.
    if (*count == 0) return Index{header, 0, header, header};
    const auto size = t.u8(header);
    if (!size || *size < 1 || *size > 4) return std::nullopt;
    const std::uint64_t offsets = header + 1;
    // Adding 1ull makes the sum 64-bit, so the largest 32-bit count cannot wrap to 0. Checking
    // here also bounds the loop below by the table's size.
    if (!t.holds(offsets, (*count + 1ull) * *size)) return std::nullopt;
    // Offsets count from the byte before the data. With a 2-byte count of 2 at position 10 and
    // 1-byte offsets 1, 4, 6, the offsets lie at 13 to 15 and data is 15; the first item spans 16
    // to 19 and the INDEX ends at 21.
    const std::uint64_t data = offsets + (*count + 1ull) * *size - 1;
    std::uint32_t previous = 1;
    Index index{0, *count, 0, 0};
    for (std::uint64_t i = 0; i <= *count; ++i) {
        const auto offset = offset_of(t, offsets + i * *size, *size);
        if (!offset || *offset < previous || (i == 0 && *offset != 1)) return std::nullopt;
        if (i == 1) index.first_end = data + *offset;
        previous = *offset;
    }
    index.first_start = data + 1;
    index.end = data + previous;
    if (!t.holds(0, index.end)) return std::nullopt;
    return index;
}

// The operand of a DICT's CharStrings operator (17); nothing when the DICT has none or cannot be read.
std::optional<std::int64_t> charstrings_offset(const SfntCursor& dict) {
    // Only the latest operand is kept. Operators and real numbers clear it, so a CharStrings
    // operator without an integer directly before it yields nothing.
    std::optional<std::int64_t> operand;
    for (std::uint64_t at = 0;;) {
        const auto byte = dict.u8(at);
        if (!byte) return std::nullopt;
        const std::uint8_t b0 = *byte;
        if (b0 == 30) {  // a real number: nibbles up to the end nibble 0xF
            for (++at;; ++at) {
                const auto nibbles = dict.u8(at);
                if (!nibbles) return std::nullopt;
                if ((*nibbles & 0x0F) == 0x0F || (*nibbles >> 4) == 0x0F) break;
            }
            ++at;
            operand.reset();
        } else if (b0 >= 32 && b0 <= 246) {
            operand = b0 - 139;
            at += 1;
        } else if (b0 >= 247 && b0 <= 254) {
            const auto b1 = dict.u8(at + 1);
            if (!b1) return std::nullopt;
            // Two-byte integers continue the one-byte range of -107 to 107: 247, 0 gives 108 and
            // 251, 0 gives -108.
            operand = b0 <= 250 ? (b0 - 247) * 256 + *b1 + 108 : -(b0 - 251) * 256 - *b1 - 108;
            at += 2;
        } else if (b0 == 28) {
            const auto value = dict.i16(at + 1);
            if (!value) return std::nullopt;
            operand = *value;
            at += 3;
        } else if (b0 == 29) {
            const auto value = dict.u32(at + 1);
            if (!value) return std::nullopt;
            operand = static_cast<std::int32_t>(*value);
            at += 5;
        } else {
            if (b0 == 17) return operand;
            // Operator 12 takes a second byte, which is skipped too, so that a 17 there is not
            // mistaken for CharStrings.
            at += b0 == 12 ? 2 : 1;
            operand.reset();
        }
    }
    return std::nullopt;
}

std::optional<TableFault> index_fault(std::string_view tag, std::string_view name) {
    return TableFault{tag, fmt::format("its {} INDEX runs past its end", name)};
}

std::optional<TableFault> charstrings_fault(std::string_view tag, const SfntCursor& table,
                                            const SfntCursor& top_dict, bool wide_count,
                                            std::uint16_t glyph_count) {
    const auto offset = charstrings_offset(top_dict);
    if (!offset) return TableFault{tag, "its Top DICT locates no CharStrings"};
    // A negative offset is rejected before it would be converted to a huge unsigned position.
    const auto charstrings = *offset < 0 ? std::nullopt : read_index(table, *offset, wide_count);
    if (!charstrings) return index_fault(tag, "CharStrings");
    if (charstrings->count != glyph_count)
        return TableFault{tag, fmt::format("{} CharStrings for {} glyphs", charstrings->count, glyph_count)};
    return std::nullopt;
}

}  // namespace

std::optional<TableFault> cff_fault(const SfntCursor& cff, std::uint16_t glyph_count) {
    const auto header_size = cff.u8(2);
    if (!header_size || *header_size < 4 || !cff.holds(0, *header_size))
        return TableFault{"CFF", "its header runs past its end"};
    const auto names = read_index(cff, *header_size, false);
    if (!names) return index_fault("CFF", "Name");
    const auto top = read_index(cff, names->end, false);
    if (!top) return index_fault("CFF", "Top DICT");
    // An empty INDEX reads without error, so it needs its own check before its first item is used.
    if (top->count == 0) return TableFault{"CFF", "its Top DICT INDEX is empty"};
    const auto strings = read_index(cff, top->end, false);
    if (!strings) return index_fault("CFF", "String");
    if (!read_index(cff, strings->end, false)) return index_fault("CFF", "Global Subr");
    // Only the first Top DICT is examined, even if the INDEX holds more.
    const auto top_dict = cff.slice(top->first_start, top->first_end - top->first_start);
    if (!top_dict) return index_fault("CFF", "Top DICT");
    return charstrings_fault("CFF", cff, *top_dict, false, glyph_count);
}

std::optional<TableFault> cff2_fault(const SfntCursor& cff2, std::uint16_t glyph_count) {
    const auto header_size = cff2.u8(2);
    const auto top_length = cff2.u16(3);
    // The Top DICT length occupies bytes 3 and 4, so a CFF2 header is at least 5 bytes long.
    if (!header_size || !top_length || *header_size < 5 || !cff2.holds(0, *header_size))
        return TableFault{"CFF2", "its header runs past its end"};
    const auto top_dict = cff2.slice(*header_size, *top_length);
    if (!top_dict) return TableFault{"CFF2", "its Top DICT runs past its end"};
    if (!read_index(cff2, *header_size + std::uint64_t{*top_length}, true))
        return index_fault("CFF2", "Global Subr");
    return charstrings_fault("CFF2", cff2, *top_dict, true, glyph_count);
}

}  // namespace kernwell

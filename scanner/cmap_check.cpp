#include "scanner/cmap_check.h"

#include <algorithm>

#include <fmt/core.h>

namespace kernwell {

namespace {

enum class Mapping { fits, past_end, out_of_order, glyph_beyond_font, unknown_format };

struct MappingCheck {
    Mapping outcome = Mapping::fits;
    std::uint64_t glyph = 0;
};

// A glyph the map reaches is added to the mapped set.
MappingCheck glyph_check(std::uint64_t glyph, std::uint16_t glyph_count, GlyphSet& mapped) {
    if (glyph >= glyph_count) return {Mapping::glyph_beyond_font, glyph};
    mapped.add(static_cast<std::uint32_t>(glyph));
    return {};
}

// A run of 16-bit glyph ids, each with delta added unless it is 0 (the missing glyph); formats 6 and 10
// add none.
MappingCheck glyph_array(const SfntCursor& s, std::uint64_t at, std::uint64_t count, std::int32_t delta,
                         std::uint16_t glyph_count, GlyphSet& mapped) {
    if (!s.holds(at, 2 * count)) return {Mapping::past_end};
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint16_t value = s.u16(at + 2 * i).value_or(0);
        if (value == 0) continue;
        const auto check = glyph_check(static_cast<std::uint16_t>(value + delta), glyph_count, mapped);
        if (check.outcome != Mapping::fits) return check;
    }
    return {};
}

MappingCheck format0(const SfntCursor& s, std::uint16_t glyph_count, GlyphSet& mapped) {
    if (!s.holds(6, 256)) return {Mapping::past_end};
    for (std::uint64_t c = 0; c < 256; ++c) {
        const auto check = glyph_check(s.u8(6 + c).value_or(0), glyph_count, mapped);
        if (check.outcome != Mapping::fits) return check;
    }
    return {};
}

bool key_before(const SfntCursor& s, std::uint32_t high, std::uint16_t key) {
    for (std::uint32_t earlier = 0; earlier < high; ++earlier)
        if (s.u16(6 + 2 * earlier) == key) return true;
    return false;
}

// Format 2: subHeaderKeys pick a subheader per lead byte; each picked subheader's entries lie in its glyph
// array. Each is judged once, so that crafted keys cannot ask for thousands of overlapping arrays.
MappingCheck format2(const SfntCursor& s, std::uint16_t glyph_count, GlyphSet& mapped) {
    if (!s.holds(6, 512)) return {Mapping::past_end};
    for (std::uint32_t high = 0; high < 256; ++high) {
        const std::uint16_t key = s.u16(6 + 2 * high).value_or(0);
        if (key_before(s, high, key)) continue;
        const std::uint64_t at = 518 + 8ull * (key / 8u);
        const auto count = s.u16(at + 2);
        const auto delta = s.i16(at + 4);
        const auto range_offset = s.u16(at + 6);
        if (!count || !delta || !range_offset) return {Mapping::past_end};
        const auto check = glyph_array(s, at + 6 + *range_offset, *count, *delta, glyph_count, mapped);
        if (check.outcome != Mapping::fits) return check;
    }
    return {};
}

// A segment without a glyph array maps [start, end] to consecutive glyphs from start + delta, modulo 65536:
// a run that wraps reaches glyph 65535, beyond any font.
MappingCheck delta_segment(std::uint16_t start, std::uint16_t end, std::int16_t delta,
                           std::uint16_t glyph_count, GlyphSet& mapped) {
    const std::uint32_t first = static_cast<std::uint16_t>(start + delta);
    const std::uint32_t last = first + (end - start);
    if (last > 0xFFFF) return {Mapping::glyph_beyond_font, 0xFFFF};
    if (last >= glyph_count) return {Mapping::glyph_beyond_font, last};
    mapped.add_range(first, last);
    return {};
}

// Many fonts fill the closing segment (0xFFFF alone) with stray values, or give it the range offset
// 0xFFFF; renderers skip both, so they are not judged.
bool skipped_segment(std::uint32_t i, std::uint32_t segments, std::uint16_t start, std::uint16_t end,
                     std::uint16_t range_offset) {
    return range_offset == 0xFFFF || (i + 1 == segments && start == 0xFFFF && end == 0xFFFF);
}

// Format 4: segments rise by end code, each starts no later than it ends, and each maps inside the font.
MappingCheck format4(const SfntCursor& s, std::uint16_t glyph_count, GlyphSet& mapped) {
    const auto doubled = s.u16(6);
    if (!doubled) return {Mapping::past_end};
    const std::uint32_t segments = *doubled / 2u;
    const std::uint64_t ends = 14, starts = 16 + 2ull * segments, deltas = starts + 2ull * segments,
                        range_offsets = deltas + 2ull * segments;
    if (!s.holds(0, range_offsets + 2ull * segments)) return {Mapping::past_end};
    std::int32_t previous_end = -1;
    for (std::uint32_t i = 0; i < segments; ++i) {
        const std::uint16_t end = s.u16(ends + 2ull * i).value_or(0);
        const std::uint16_t start = s.u16(starts + 2ull * i).value_or(0);
        const std::int16_t delta = s.i16(deltas + 2ull * i).value_or(0);
        const std::uint64_t offset_at = range_offsets + 2ull * i;
        const std::uint16_t range_offset = s.u16(offset_at).value_or(0);
        if (end <= previous_end || start > end) return {Mapping::out_of_order};
        previous_end = end;
        if (skipped_segment(i, segments, start, end, range_offset)) continue;
        const auto check = range_offset == 0 ? delta_segment(start, end, delta, glyph_count, mapped)
                                             : glyph_array(s, offset_at + range_offset, end - start + 1u,
                                                           delta, glyph_count, mapped);
        if (check.outcome != Mapping::fits) return check;
    }
    return {};
}

MappingCheck format6(const SfntCursor& s, std::uint16_t glyph_count, GlyphSet& mapped) {
    const auto count = s.u16(8);
    if (!count) return {Mapping::past_end};
    return glyph_array(s, 10, *count, 0, glyph_count, mapped);
}

MappingCheck format10(const SfntCursor& s, std::uint16_t glyph_count, GlyphSet& mapped) {
    const auto count = s.u32(16);
    if (!count) return {Mapping::past_end};
    return glyph_array(s, 20, *count, 0, glyph_count, mapped);
}

// Formats 12 and 13: groups rise without overlap; format 12 maps a group to consecutive glyphs, format 13
// the whole group to one.
MappingCheck groups(const SfntCursor& s, bool consecutive, std::uint16_t glyph_count, GlyphSet& mapped) {
    const auto count = s.u32(12);
    if (!count || !s.holds(16, 12ull * *count)) return {Mapping::past_end};
    std::int64_t previous_end = -1;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const std::uint64_t at = 16 + 12 * i;
        const std::uint32_t start = s.u32(at).value_or(0);
        const std::uint32_t end = s.u32(at + 4).value_or(0);
        const std::uint64_t glyph = s.u32(at + 8).value_or(0);
        if (start <= previous_end || start > end) return {Mapping::out_of_order};
        previous_end = end;
        const std::uint64_t last = consecutive ? glyph + (end - start) : glyph;
        if (last >= glyph_count) return {Mapping::glyph_beyond_font, last};
        mapped.add_range(static_cast<std::uint32_t>(glyph), static_cast<std::uint32_t>(last));
    }
    return {};
}

// Format 14: each variation selector's default ranges and its mappings to glyphs lie inside the table.
MappingCheck format14(const SfntCursor& s, std::uint16_t glyph_count, GlyphSet& mapped) {
    const auto selectors = s.u32(6);
    if (!selectors || !s.holds(10, 11ull * *selectors)) return {Mapping::past_end};
    // Mapping tables that list more entries together than the table has bytes overlap: the rest are not
    // judged, so that crafted records cannot make the check quadratic.
    std::uint64_t judged = 0;
    for (std::uint64_t i = 0; i < *selectors; ++i) {
        const std::uint64_t record = 10 + 11 * i;
        const std::uint32_t defaults = s.u32(record + 3).value_or(0);
        const std::uint32_t mappings = s.u32(record + 7).value_or(0);
        if (defaults != 0) {
            const auto ranges = s.u32(defaults);
            if (!ranges || !s.holds(defaults + 4ull, 4ull * *ranges)) return {Mapping::past_end};
        }
        if (mappings == 0) continue;
        const auto count = s.u32(mappings);
        if (!count || !s.holds(mappings + 4ull, 5ull * *count)) return {Mapping::past_end};
        judged += *count;
        if (judged > s.size()) continue;
        for (std::uint64_t m = 0; m < *count; ++m) {
            const auto check = glyph_check(s.u16(mappings + 4 + 5 * m + 3).value_or(0), glyph_count, mapped);
            if (check.outcome != Mapping::fits) return check;
        }
    }
    return {};
}

MappingCheck subtable_check(std::uint16_t format, const SfntCursor& s, std::uint16_t glyph_count,
                            GlyphSet& mapped) {
    switch (format) {
        case 0:
            return format0(s, glyph_count, mapped);
        case 2:
            return format2(s, glyph_count, mapped);
        case 4:
            return format4(s, glyph_count, mapped);
        case 6:
            return format6(s, glyph_count, mapped);
        case 10:
            return format10(s, glyph_count, mapped);
        case 12:
            return groups(s, true, glyph_count, mapped);
        case 13:
            return groups(s, false, glyph_count, mapped);
        case 14:
            return format14(s, glyph_count, mapped);
        case 8:  // mixed 16- and 32-bit codes: no renderer in use reads it, so its structure is not judged
            return {};
        default:
            return {Mapping::unknown_format};
    }
}

std::optional<TableFault> mapping_fault(const MappingCheck& check, std::uint32_t subtable,
                                        std::uint16_t format, std::uint16_t glyph_count) {
    const auto fault = [&](std::string what) {
        return TableFault{"cmap", fmt::format("subtable {} (format {}) {}", subtable, format, what)};
    };
    switch (check.outcome) {
        case Mapping::fits:
            return std::nullopt;
        case Mapping::past_end:
            return fault("runs past its end");
        case Mapping::out_of_order:
            return fault("lists its ranges out of order");
        case Mapping::glyph_beyond_font:
            return fault(
                fmt::format("maps to glyph {}, beyond the font's {} glyphs", check.glyph, glyph_count));
        case Mapping::unknown_format:
            return TableFault{"cmap", fmt::format("subtable {} has the unknown format {}", subtable, format)};
    }
    return std::nullopt;
}

// Encoding records often share one subtable: it is judged once.
bool listed_before(const SfntCursor& cmap, std::uint32_t record, std::uint32_t offset) {
    for (std::uint32_t i = 0; i < record; ++i)
        if (cmap.u32(4 + 8ull * i + 4) == offset) return true;
    return false;
}

}  // namespace

std::optional<TableFault> character_map_fault(const SfntCursor& cmap, std::uint16_t glyph_count,
                                              GlyphSet& mapped) {
    const auto count = cmap.u16(2);
    if (!count || !cmap.holds(4, 8ull * *count))
        return TableFault{"cmap", "its encoding records run past its end"};
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::uint32_t offset = cmap.u32(4 + 8ull * i + 4).value_or(0);
        if (listed_before(cmap, i, offset)) continue;
        const auto subtable = cmap.tail(offset);
        const auto format = subtable ? subtable->u16(0) : std::nullopt;
        if (!format) return TableFault{"cmap", fmt::format("subtable {} lies past its end", i)};
        const auto check = subtable_check(*format, *subtable, glyph_count, mapped);
        if (auto fault = mapping_fault(check, i, *format, glyph_count)) return fault;
    }
    return std::nullopt;
}

}  // namespace kernwell

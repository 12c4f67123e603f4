/*
 * Turns the raw bytes of a cmap table into a list of Unicode subtables and answers character
 * lookups from it. CharacterMap::open walks the encoding records and keeps those that pass both
 * is_unicode and readable, in record order. glyph_for then asks each kept subtable through lookup,
 * which picks the reader for its format, and stops at the first that has an entry. may_map_any
 * runs a similar search for a whole range. Nothing is decoded ahead of time: each query reads the
 * subtable bytes again through the cursor.
 */
#include "scanner/cmap.h"

namespace kernwell {

namespace {

using Glyph = std::optional<std::uint32_t>;  // nothing when the subtable has no entry for the character

// Subtables whose fixed header or declared arrays do not fit in the cmap table cannot be read.
bool readable(std::uint16_t format, const SfntCursor& s) {
    switch (format) {
        case 0:
            return s.holds(0, 6 + 256);
        case 2:
            // The 6-byte header, 256 two-byte keys and one subheader of 8 bytes. Further
            // subheaders and the glyph array depend on the keys, so format2 checks those reads
            // itself.
            return s.holds(0, 6 + 512 + 8);
        case 4: {
            const auto seg_x2 = s.u16(6);
            // The field holds twice the segment count, so each of the four arrays takes exactly
            // that many bytes. With 6 (three segments) the subtable needs 16 + 24 = 40 bytes.
            return seg_x2 && s.holds(0, 16 + 4ull * *seg_x2);
        }
        case 6: {
            const auto count = s.u16(8);
            return count && s.holds(0, 10 + 2ull * *count);
        }
        case 10: {
            const auto count = s.u32(16);
            return count && s.holds(0, 20 + 2ull * *count);
        }
        case 12:
        case 13: {
            const auto groups = s.u32(12);
            // The 64-bit factor keeps a huge 32-bit group count from wrapping round to a small
            // size that would fit.
            return groups && s.holds(0, 16 + 12ull * *groups);
        }
        default:
            return false;
    }
}

Glyph format0(const SfntCursor& s, char32_t c) {
    if (c > 0xFF) return std::nullopt;
    return s.u8(6 + c);
}

// A glyphIdArray value of 0 is the missing glyph; any other value gets the delta added modulo 65536.
Glyph with_delta(std::optional<std::uint16_t> value, std::int16_t delta) {
    if (!value) return std::nullopt;
    if (*value == 0) return 0u;
    // The cast does the wrap: 0xFFFF with delta 100 gives 99.
    return static_cast<std::uint16_t>(*value + delta);
}

// Codes up to 0xFF go through subheader 0, longer ones through the subheader that the key of their
// high byte selects. The low byte then indexes that subheader's run of glyph values.
Glyph format2(const SfntCursor& s, char32_t c) {
    if (c > 0xFFFF) return std::nullopt;
    const std::uint32_t high = c >> 8;
    std::uint32_t low = c & 0xFF;
    std::uint32_t header = 0;
    if (high == 0) {
        const auto key = s.u16(6 + 2 * low);
        // A key that cannot be read also compares unequal to 0 and ends here.
        if (key != 0) return std::nullopt;  // a lead byte is not a character by itself
    } else {
        const auto key = s.u16(6 + 2 * high);
        if (!key || *key == 0) return std::nullopt;  // a single-byte code cannot start a two-byte one
        // Keys are byte offsets into the 8-byte subheaders, so key 8 means subheader 1, which
        // starts at 518 + 8 = 526.
        header = *key / 8u;
    }
    const std::uint64_t at = 518 + 8ull * header;
    const auto first = s.u16(at);
    const auto count = s.u16(at + 2);
    const auto delta = s.i16(at + 4);
    const auto range_offset = s.u16(at + 6);
    if (!first || !count || !delta || !range_offset) return std::nullopt;
    if (low < *first || low >= std::uint32_t{*first} + *count) return std::nullopt;
    // The range offset counts from its own position, at + 6. For a subheader at 526 with range
    // offset 8 and first byte 0x40, low byte 0x41 is read at 532 + 8 + 2 = 542.
    return with_delta(s.u16(at + 6 + *range_offset + 2ull * (low - *first)), *delta);
}

// Every read degrades to "no entry" when the subtable ends early, whatever the check that admitted it.
Glyph format4(const SfntCursor& s, char32_t c) {
    if (c > 0xFFFF) return std::nullopt;
    const std::uint32_t segments = s.u16(6).value_or(0) / 2u;
    // Two bytes separate the end codes from the start codes, hence 16 and not 14 in starts.
    const std::uint64_t ends = 14, starts = 16 + 2ull * segments, deltas = starts + 2ull * segments,
                        range_offsets = deltas + 2ull * segments;
    // The first segment whose end code is at least c; segments are sorted by end code.
    std::uint32_t lo = 0, hi = segments;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const auto end = s.u16(ends + 2ull * mid);
        if (!end) return std::nullopt;
        if (*end < c) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // The character lies after the last end code. This also covers a subtable with no segments.
    if (lo == segments) return std::nullopt;
    const auto start = s.u16(starts + 2ull * lo);
    const auto delta = s.i16(deltas + 2ull * lo);
    const std::uint64_t offset_at = range_offsets + 2ull * lo;
    const auto range_offset = s.u16(offset_at);
    // A start above c means the character falls in the gap before this segment.
    if (!start || !delta || !range_offset || *start > c) return std::nullopt;
    // For 'A' (0x41) and delta -60 this is glyph 5. A result of 0 is still an entry, so later
    // subtables are not asked.
    if (*range_offset == 0) return static_cast<std::uint16_t>(c + *delta);
    return with_delta(s.u16(offset_at + *range_offset + 2ull * (c - *start)), *delta);
}

Glyph format6(const SfntCursor& s, char32_t c) {
    const auto first = s.u16(6);
    const auto count = s.u16(8);
    // The order matters: c is known to be no less than first before the unsigned subtraction,
    // which would otherwise wrap.
    if (!first || !count || c < *first || c - *first >= *count) return std::nullopt;
    return s.u16(10 + 2ull * (c - *first));
}

Glyph format10(const SfntCursor& s, char32_t c) {
    const auto first = s.u32(12);
    const auto count = s.u32(16);
    // Comparing the difference with the count avoids the sum first + count, which could overflow
    // 32 bits.
    if (!first || !count || c < *first || c - *first >= *count) return std::nullopt;
    return s.u16(20 + 2ull * (c - *first));
}

// Format 12 maps a group to consecutive glyphs, format 13 maps the whole group to one glyph.
Glyph groups(const SfntCursor& s, char32_t c, bool consecutive) {
    const std::uint32_t count = s.u32(12).value_or(0);
    std::uint32_t lo = 0, hi = count;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        const auto end = s.u32(16 + 12ull * mid + 4);
        if (!end) return std::nullopt;
        if (*end < c) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == count) return std::nullopt;
    const std::uint64_t at = 16 + 12ull * lo;
    const auto start = s.u32(at);
    const auto glyph = s.u32(at + 8);
    if (!start || !glyph || *start > c) return std::nullopt;
    // In a group from 0x41 with first glyph 5, 'C' gives 5 + 2 = 7 in format 12 and 5 in format
    // 13.
    return consecutive ? *glyph + (c - *start) : *glyph;
}

Glyph lookup(std::uint16_t format, const SfntCursor& s, char32_t c) {
    switch (format) {
        case 0:
            return format0(s, c);
        case 2:
            return format2(s, c);
        case 4:
            return format4(s, c);
        case 6:
            return format6(s, c);
        case 10:
            return format10(s, c);
        case 12:
            return groups(s, c, true);
        case 13:
            return groups(s, c, false);
        default:
            return std::nullopt;
    }
}

// Whether a segment (format 4) or group (formats 12 and 13) meets the range; other formats are not asked.
bool may_have_entry(std::uint16_t format, const SfntCursor& s, char32_t first, char32_t last) {
    if (format == 4) {
        const std::uint32_t segments = s.u16(6).value_or(0) / 2u;
        std::uint32_t lo = 0, hi = segments;
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (s.u16(14 + 2ull * mid).value_or(0) < first) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        // Every end code is below first. A range above 0xFFFF ends here too, as 16-bit end codes
        // cannot reach it.
        if (lo == segments) return false;
        const auto start = s.u16(16 + 2ull * segments + 2ull * lo);
        // This is the earliest segment that could meet the range, so when it starts after last,
        // the later ones do as well. An unreadable start counts as a possible entry.
        return !start || *start <= last;
    }
    if (format == 12 || format == 13) {
        const std::uint32_t count = s.u32(12).value_or(0);
        std::uint32_t lo = 0, hi = count;
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (s.u32(16 + 12ull * mid + 4).value_or(0) < first) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        if (lo == count) return false;
        const auto start = s.u32(16 + 12ull * lo);
        // With groups 0x41-0x5A and 0x3042-0x3093, the range 0x600-0x6FF finds the second group,
        // whose start is above 0x6FF, so the answer is false.
        return !start || *start <= last;
    }
    return true;
}

bool is_unicode(std::uint16_t platform, std::uint16_t encoding, std::uint16_t format) {
    if (platform == 0) return true;
    if (platform != 3) return false;
    // Encoding 10 counts only with the formats that hold 32-bit character codes.
    return encoding == 1 || (encoding == 10 && (format == 12 || format == 13));
}

}  // namespace

std::optional<CharacterMap> CharacterMap::open(SfntCursor table) {
    const auto version = table.u16(0);
    const auto count = table.u16(2);
    // The version only has to be readable; its value is not judged. Records that do not all fit
    // reject the whole table, unlike a bad subtable, which is just skipped below.
    if (!version || !count || !table.holds(4, 8ull * *count)) return std::nullopt;
    CharacterMap map;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::uint64_t record = 4 + 8ull * i;
        const auto platform = table.u16(record);
        const auto encoding = table.u16(record + 2);
        const auto offset = table.u32(record + 4);
        if (!platform || !encoding || !offset) continue;
        const auto data = table.tail(*offset);
        if (!data) continue;
        const auto format = data->u16(0);
        // Formats without a reader, such as 8 and 14, fail readable here even on platform 0.
        if (!format || !is_unicode(*platform, *encoding, *format) || !readable(*format, *data)) continue;
        map.subtables_.push_back({*format, *data});
    }
    return map;
}

bool CharacterMap::may_map_any(char32_t first, char32_t last) const {
    for (const auto& subtable : subtables_)
        if (may_have_entry(subtable.format, subtable.data, first, last)) return true;
    return false;
}

std::uint32_t CharacterMap::glyph_for(char32_t c) const {
    for (const auto& subtable : subtables_) {
        // Tests whether there is an entry, not whether the glyph is non-zero, so an explicit
        // mapping to glyph 0 ends the search.
        if (const auto glyph = lookup(subtable.format, subtable.data, c)) return *glyph;
    }
    return 0;
}

}  // namespace kernwell

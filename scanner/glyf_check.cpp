#include "scanner/glyf_check.h"

#include <algorithm>
#include <array>
#include <bit>

#include <fmt/core.h>

namespace kernwell {

namespace {

constexpr std::uint64_t glyph_header_bytes = 10;

enum class Outline { fits, past_end, contours_out_of_order, flags_past_points, component_beyond_font };

struct OutlineCheck {
    Outline outcome = Outline::fits;
    std::uint32_t component = 0;
};

// The coordinate bytes one point takes, by its flag: 1 for a short vector, 0 for "same as before", else 2.
constexpr std::array<std::uint8_t, 256> coordinate_bytes = [] {
    std::array<std::uint8_t, 256> bytes{};
    for (unsigned flag = 0; flag < 256; ++flag) {
        const unsigned x = (flag & 0x02) ? 1 : (flag & 0x10) ? 0 : 2;
        const unsigned y = (flag & 0x04) ? 1 : (flag & 0x20) ? 0 : 2;
        bytes[flag] = static_cast<std::uint8_t>(x + y);
    }
    return bytes;
}();

// The coordinate bytes of the flags in one big-endian word, one flag per byte, kept to the first `flags`
// bytes: eight flags at a time instead of a loop over bytes (the glyph walk's largest cost).
std::uint64_t coordinate_bytes_of_word(std::uint64_t word, unsigned flags) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    const std::uint64_t x_short = word >> 1 & ones, x_same = word >> 4 & ones;
    const std::uint64_t y_short = word >> 2 & ones, y_same = word >> 5 & ones;
    const std::uint64_t x_long = ~(x_short | x_same) & ones, y_long = ~(y_short | y_same) & ones;
    std::uint64_t per_flag = x_short + y_short + 2 * (x_long + y_long);  // at most 4 in each byte
    if (flags < 8) per_flag &= ~std::uint64_t{0} << (64 - 8 * flags);
    return per_flag * ones >> 56;
}

// How many of the next flags (at most 8, at most left) are not repeated, when 8 bytes can be read.
unsigned plain_flags(std::uint64_t word, std::uint32_t left) {
    std::uint64_t repeated = word & 0x0808080808080808;
    const unsigned flags = left < 8 ? left : 8;
    if (flags < 8) repeated &= ~std::uint64_t{0} << (64 - 8 * flags);
    return repeated ? static_cast<unsigned>(std::countl_zero(repeated)) / 8 : flags;
}

// Contour ends rise strictly; the last one, plus one, is the glyph's point count. Nothing when they do not.
std::optional<std::uint32_t> point_count(const SfntCursor& glyph, std::uint32_t contours, Outline& outcome) {
    std::int32_t previous = -1;
    for (std::uint32_t c = 0; c < contours; ++c) {
        const auto end = glyph.u16(glyph_header_bytes + 2ull * c);
        if (!end) {
            outcome = Outline::past_end;
            return std::nullopt;
        }
        if (*end <= previous) {
            outcome = Outline::contours_out_of_order;
            return std::nullopt;
        }
        previous = *end;
    }
    return static_cast<std::uint32_t>(previous + 1);
}

// The flags, one per point with repeats, then the coordinate arrays their bits call for.
OutlineCheck simple_outline(const SfntCursor& glyph, std::uint32_t contours) {
    Outline outcome = Outline::fits;
    const auto points = point_count(glyph, contours, outcome);
    if (!points) return {outcome};
    std::uint64_t at = glyph_header_bytes + 2ull * contours;
    const auto instructions = glyph.u16(at);
    if (!instructions) return {Outline::past_end};
    at += 2 + *instructions;
    std::uint64_t coordinates = 0;
    std::uint32_t seen = 0;
    while (seen < *points) {
        if (const auto word = glyph.u64(at)) {
            if (const unsigned plain = plain_flags(*word, *points - seen)) {
                coordinates += coordinate_bytes_of_word(*word, plain);
                seen += plain;
                at += plain;
                continue;
            }
        }
        const auto flag = glyph.u8(at++);
        if (!flag) return {Outline::past_end};
        std::uint32_t times = 1;
        if (*flag & 0x08) {
            const auto repeats = glyph.u8(at++);
            if (!repeats) return {Outline::past_end};
            times += *repeats;
        }
        seen += times;
        coordinates += times * coordinate_bytes[*flag];
    }
    if (seen > *points) return {Outline::flags_past_points};
    return {glyph.holds(at, coordinates) ? Outline::fits : Outline::past_end};
}

// The bytes of a component's arguments and transform, by its flags.
std::uint64_t component_bytes(std::uint16_t flags) {
    const std::uint64_t arguments = (flags & 0x0001) ? 4 : 2;
    if (flags & 0x0008) return arguments + 2;  // one scale
    if (flags & 0x0040) return arguments + 4;  // x and y scales
    if (flags & 0x0080) return arguments + 8;  // a 2 by 2 matrix
    return arguments;
}

OutlineCheck composite_outline(const SfntCursor& glyph, std::uint16_t glyph_count) {
    std::uint64_t at = glyph_header_bytes;
    bool instructions = false;
    for (bool more = true; more;) {
        const auto flags = glyph.u16(at);
        const auto component = glyph.u16(at + 2);
        if (!flags || !component) return {Outline::past_end};
        if (*component >= glyph_count) return {Outline::component_beyond_font, *component};
        at += 4 + component_bytes(*flags);
        instructions = instructions || (*flags & 0x0100);
        more = *flags & 0x0020;
    }
    if (instructions) {
        const auto length = glyph.u16(at);
        if (!length) return {Outline::past_end};
        at += 2 + *length;
    }
    return {glyph.holds(0, at) ? Outline::fits : Outline::past_end};
}

// An empty range is a glyph without an outline (a space); any other holds at least the glyph header.
OutlineCheck outline(const SfntCursor& glyph, std::uint16_t glyph_count) {
    if (glyph.size() == 0) return {};
    const auto contours = glyph.i16(0);
    if (!contours || glyph.size() < glyph_header_bytes) return {Outline::past_end};
    if (*contours < 0) return composite_outline(glyph, glyph_count);
    return simple_outline(glyph, static_cast<std::uint32_t>(*contours));
}

std::optional<TableFault> outline_fault(const OutlineCheck& check, std::uint32_t glyph, std::uint16_t count) {
    switch (check.outcome) {
        case Outline::fits:
            return std::nullopt;
        case Outline::past_end:
            return TableFault{"glyf", fmt::format("glyph {} runs past its end", glyph)};
        case Outline::contours_out_of_order:
            return TableFault{"glyf", fmt::format("glyph {} has contour ends that do not rise", glyph)};
        case Outline::flags_past_points:
            return TableFault{"glyf", fmt::format("glyph {} has more point flags than points", glyph)};
        case Outline::component_beyond_font:
            return TableFault{"glyf", fmt::format("glyph {} uses glyph {}, beyond the font's {} glyphs",
                                                  glyph, check.component, count)};
    }
    return std::nullopt;
}

// Where a glyph starts. A loca that lacks only its closing entry ends the last glyph at the end of glyf,
// as renderers read it (Debian's mona font is one).
std::optional<std::uint32_t> location(const SfntCursor& loca, const SfntCursor& glyf, std::uint32_t glyph,
                                      std::uint16_t glyph_count, bool long_offsets) {
    const unsigned entry = long_offsets ? 4 : 2;
    if (glyph == glyph_count && !loca.holds(entry * glyph, entry))
        return static_cast<std::uint32_t>(glyf.size());
    if (long_offsets) return loca.u32(4ull * glyph);
    const auto half = loca.u16(2ull * glyph);
    if (!half) return std::nullopt;
    return 2u * *half;
}

std::optional<TableFault> loca_length_fault(const SfntCursor& loca, std::uint16_t glyph_count,
                                            bool long_offsets) {
    const std::uint64_t needed = std::uint64_t{glyph_count} * (long_offsets ? 4 : 2);
    if (loca.size() >= needed) return std::nullopt;
    return TableFault{"loca", fmt::format("{} bytes, where {} glyphs need {}", loca.size(), glyph_count,
                                          needed + (long_offsets ? 4 : 2))};
}

// The first entry up to last that is smaller than the one before it; 0 when none is. Offsets compare as
// the entries do, so the short format is not doubled.
template <unsigned entry_bytes>
std::uint32_t first_falling_entry(const SfntCursor& loca, std::uint32_t last) {
    std::uint32_t previous = 0;
    for (std::uint32_t i = 0; i <= last; ++i) {
        const std::uint32_t entry =
            entry_bytes == 4 ? loca.u32(4ull * i).value_or(0) : loca.u16(2ull * i).value_or(0);
        if (entry < previous) return i;
        previous = entry;
    }
    return 0;
}

}  // namespace

std::optional<TableFault> loca_fault(const SfntCursor& loca, const SfntCursor& glyf,
                                     std::uint16_t glyph_count, bool long_offsets) {
    if (auto fault = loca_length_fault(loca, glyph_count, long_offsets)) return fault;
    const auto last = location(loca, glyf, glyph_count, glyph_count, long_offsets);
    if (!last || *last > glyf.size())
        return TableFault{"loca", fmt::format("its last offset {} lies past the end of glyf ({} bytes)",
                                              last.value_or(0), glyf.size())};
    const std::uint32_t entries = static_cast<std::uint32_t>(loca.size() / (long_offsets ? 4 : 2));
    const std::uint32_t last_entry = std::min<std::uint32_t>(glyph_count, entries - 1);
    const std::uint32_t falling =
        long_offsets ? first_falling_entry<4>(loca, last_entry) : first_falling_entry<2>(loca, last_entry);
    if (falling == 0) return std::nullopt;
    return TableFault{
        "loca", fmt::format("the offset of glyph {} lies before that of glyph {}", falling, falling - 1)};
}

std::optional<TableFault> glyph_outline_fault(const SfntCursor& loca, const SfntCursor& glyf,
                                              std::uint16_t glyph_count, bool long_offsets,
                                              const GlyphSet& mapped) {
    std::uint32_t start = location(loca, glyf, 0, glyph_count, long_offsets).value_or(0);
    for (std::uint32_t glyph = 0; glyph < glyph_count; ++glyph) {
        const std::uint32_t end = location(loca, glyf, glyph + 1, glyph_count, long_offsets).value_or(0);
        const auto range = end < start ? std::nullopt : glyf.slice(start, end - start);
        start = end;
        // A glyph no character reaches is skipped by renderers when broken: Debian's umefont has 18 such.
        if (glyph != 0 && !mapped.contains(glyph)) continue;
        if (!range) return TableFault{"glyf", fmt::format("glyph {} runs past its end", glyph)};
        if (auto fault = outline_fault(outline(*range, glyph_count), glyph, glyph_count)) return fault;
    }
    return std::nullopt;
}

}  // namespace kernwell

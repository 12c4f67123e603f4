#include "scanner/cmap.h"

#include <gtest/gtest.h>

#include "scanner/test_fonts.h"

namespace kernwell {
namespace {

using namespace test_fonts;

CharacterMap open_map(const std::vector<Subtable>& subtables) {
    static std::vector<Bytes> keep;  // the map views the bytes, so they must outlive it
    keep.push_back(cmap_table(subtables));
    return CharacterMap::open(SfntCursor(keep.back())).value();
}

// A format 2 subtable: single-byte codes through subHeader 0, lead byte 0x81 through subHeader 1.
Bytes cmap_format2() {
    Bytes b;
    put16(b, 2);
    put16(b, 0);
    put16(b, 0);
    for (int high = 0; high < 256; ++high) put16(b, high == 0x81 ? 8 : 0);
    // subHeader 0: codes 0x41..0x43 -> glyphs 10, 0, 12 (value + idDelta 0)
    put16(b, 0x41);
    put16(b, 3);
    put16(b, 0);
    put16(b, 2 + 8 + 0);  // from this field past subHeader 1 to the first glyph entry
    // subHeader 1: second bytes 0x40..0x42 -> values 20, 21, 0 with idDelta 100; the 0 stays the missing
    // glyph
    put16(b, 0x40);
    put16(b, 3);
    put16(b, 100);
    put16(b, 2 + 6);  // from this field past the three entries of subHeader 0
    for (const std::uint16_t g : {10, 0, 12, 20, 21, 0}) put16(b, g);
    return b;
}

Bytes cut(Bytes subtable, std::size_t length) {
    subtable.resize(length);
    return subtable;
}

struct FormatCase {
    std::string name;
    Bytes subtable;
    std::uint16_t platform, encoding;
    std::vector<std::pair<char32_t, std::uint32_t>> glyphs;  // expected glyph per character; 0 is uncovered
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class CmapFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(CmapFormats, LooksUpEachCharacter) {
    const auto map = open_map({{GetParam().platform, GetParam().encoding, GetParam().subtable}});
    for (const auto& [c, glyph] : GetParam().glyphs)
        EXPECT_EQ(map.glyph_for(c), glyph) << std::hex << static_cast<std::uint32_t>(c);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CmapFormats,
    testing::Values(
        FormatCase{
            "Format0", cmap_format0({{'A', 7}, {'B', 0}}), 0, 3, {{'A', 7}, {'B', 0}, {'C', 0}, {0x100, 0}}},
        FormatCase{"Format2",
                   cmap_format2(),
                   3,
                   1,
                   {{'A', 10},
                    {'B', 0},
                    {'C', 12},
                    {'D', 0},
                    {0x8140, 120},
                    {0x8141, 121},
                    {0x8142, 0},
                    {0x8143, 0},
                    {0x81, 0},
                    {0x8240, 0}}},
        FormatCase{"Format4",
                   cmap_format4({{'A', 3}, {'B', 0}, {0x416, 9}}),
                   3,
                   1,
                   {{'A', 3}, {'B', 0}, {'C', 0}, {0x416, 9}, {0x10000, 0}}},
        // idDelta applies to a non-zero glyphIdArray value only; a 0 there is the missing glyph.
        FormatCase{"Format4ArrayWithDelta",
                   cmap_format4({{'A', 3}, {'B', 0}, {'C', 0xFFFF}}, 100),
                   3,
                   1,
                   {{'A', 103}, {'B', 0}, {'C', 99}, {'D', 0}}},
        FormatCase{"Format6",
                   cmap_format6(0x410, {5, 0, 6}),
                   0,
                   4,
                   {{0x410, 5}, {0x411, 0}, {0x412, 6}, {0x413, 0}}},
        FormatCase{
            "Format10", cmap_format10(0x1F600, {40, 41}), 0, 4, {{0x1F600, 40}, {0x1F601, 41}, {0x1F602, 0}}},
        FormatCase{"Format12",
                   cmap_groups(12, {{0x41, 0x43, 5}, {0x1F600, 0x1F601, 90}}),
                   3,
                   10,
                   {{'A', 5}, {'B', 6}, {'C', 7}, {'D', 0}, {0x1F601, 91}}},
        FormatCase{"Format13", cmap_groups(13, {{0x41, 0x4F, 8}}), 0, 6, {{'A', 8}, {'O', 8}, {'P', 0}}},
        // Cut by the end of the cmap inside its idRangeOffset array, and inside its endCode array: every
        // lookup is "no entry", never a read past the table.
        FormatCase{"Format4CutInItsRangeOffsets",
                   cut(cmap_format4({{'A', 3}, {'B', 4}}), 36),
                   3,
                   1,
                   {{'A', 0}, {'B', 0}, {0xFFFF, 0}}},
        FormatCase{"Format4CutInItsEndCodes",
                   cut(cmap_format4({{'A', 3}, {'B', 4}}), 17),
                   3,
                   1,
                   {{'A', 0}, {'B', 0}, {0xFFFF, 0}}},
        FormatCase{"SymbolEncodingIsNotUnicode", cmap_format4({{'A', 3}}), 3, 0, {{'A', 0}}},
        FormatCase{"MacintoshIsNotUnicode", cmap_format0({{'A', 7}}), 1, 0, {{'A', 0}}},
        FormatCase{"FullRepertoireNeedsFormat12Or13", cmap_format4({{'A', 3}}), 3, 10, {{'A', 0}}},
        FormatCase{"Format8IsNotRead", Bytes{0, 8, 0, 0, 0, 0, 0, 20}, 0, 4, {{'A', 0}}}),
    [](const auto& info) { return info.param.name; });

// Format 4 with a delta: glyph = (c + idDelta) mod 65536, so a delta can also land on glyph 0.
TEST(Cmap, Format4DeltaSegmentsWrapModulo65536) {
    Bytes b;
    put16(b, 4);
    put16(b, 0);
    put16(b, 0);
    put16(b, 6);  // three segments
    put16(b, 0);
    put16(b, 0);
    put16(b, 0);
    for (const std::uint16_t end : {0x5A, 0x7A, 0xFFFF}) put16(b, end);
    put16(b, 0);
    for (const std::uint16_t start : {0x41, 0x61, 0xFFFF}) put16(b, start);
    for (const int delta : {0xFFC4, 0x10000 - 0x61, 1}) put16(b, static_cast<std::uint32_t>(delta));
    for (int i = 0; i < 3; ++i) put16(b, 0);
    const auto map = open_map({{3, 1, b}});
    EXPECT_EQ(map.glyph_for('A'), 5u);  // 0x41 - 60
    EXPECT_EQ(map.glyph_for('Z'), 30u);
    EXPECT_EQ(map.glyph_for('a'), 0u);  // mapped, to glyph 0
    EXPECT_EQ(map.glyph_for('b'), 1u);
    EXPECT_EQ(map.glyph_for('0'), 0u);
}

TEST(Cmap, MayMapAnyIsFalseOnlyWhenNoSegmentOrGroupMeetsTheRange) {
    struct RangeCase {
        char32_t first, last;
        bool may;
    };
    const auto segments = open_map({{3, 1, cmap_format4({{'A', 1}, {'Z', 2}, {0x416, 3}})}});
    const auto groups = open_map({{3, 10, cmap_groups(12, {{0x41, 0x5A, 1}, {0x3042, 0x3093, 30}})}});
    for (const auto& map : {segments, groups}) {
        for (const RangeCase c :
             {RangeCase{0x41, 0x41, true}, RangeCase{0x30, 0x41, true}, RangeCase{0x5A, 0x60, true},
              RangeCase{0x600, 0x6FF, false}, RangeCase{0x5B, 0x5B, false}}) {
            EXPECT_EQ(map.may_map_any(c.first, c.last), c.may)
                << std::hex << static_cast<std::uint32_t>(c.first) << "-"
                << static_cast<std::uint32_t>(c.last);
        }
    }
    EXPECT_TRUE(segments.may_map_any(0x400, 0x42F));
    EXPECT_FALSE(groups.may_map_any(0x400, 0x42F));
    EXPECT_TRUE(groups.may_map_any(0x3000, 0x3042));
    EXPECT_FALSE(groups.may_map_any(0x3094, 0x4000));
    // Formats without a sorted range list are always probed.
    EXPECT_TRUE(open_map({{0, 4, cmap_format6(0x410, {5})}}).may_map_any(0x600, 0x6FF));
    EXPECT_FALSE(open_map({}).may_map_any(0, 0x10FFFF));
}

TEST(Cmap, TheFirstSubtableWithAnEntryDecidesEvenWithGlyphZero) {
    const auto map = open_map({{3, 0, cmap_format4({{'A', 1}, {'B', 1}, {'C', 1}})},
                               {0, 3, cmap_format4({{'A', 0}, {'B', 4}})},
                               {3, 1, cmap_format12({{'A', 9}, {'B', 9}, {'C', 9}})}});
    EXPECT_EQ(map.unicode_subtable_count(), 2u);
    EXPECT_EQ(map.glyph_for('A'), 0u);  // the Unicode subtable maps it to glyph 0 and decides
    EXPECT_EQ(map.glyph_for('B'), 4u);
    EXPECT_EQ(map.glyph_for('C'), 9u);  // no entry in the first, so the second answers
}

TEST(Cmap, AnUnreadableSubtableHasNoEntries) {
    Bytes cut = cmap_format4({{'A', 1}});  // placed last, so the end of the cmap table cuts it
    cut.resize(20);
    Bytes cut_groups = cmap_groups(12, {{0x41, 0x41, 1}});
    set32(cut_groups, 12, 1000);
    const auto map = open_map({{3, 10, cut_groups}, {3, 1, cmap_format6('A', {2})}, {0, 3, cut}});
    EXPECT_EQ(map.unicode_subtable_count(), 1u);
    EXPECT_EQ(map.glyph_for('A'), 2u);

    Bytes pointing_outside = cmap_table({{3, 1, cmap_format4({{'A', 1}})}});
    set32(pointing_outside, 8, 0xFFFF);
    EXPECT_EQ(CharacterMap::open(SfntCursor(pointing_outside)).value().glyph_for('A'), 0u);
}

TEST(Cmap, AGlyphArrayOffsetLeavingTheTableIsNoEntry) {
    Bytes b = cmap_format4({{'A', 1}});
    set16(b, 16 + 6 * 2, 0xFFF0);  // idRangeOffset of the first of two segments
    const auto map = open_map({{3, 1, b}, {0, 3, cmap_format0({{'A', 6}})}});
    EXPECT_EQ(map.glyph_for('A'), 6u);
}

}  // namespace
}  // namespace kernwell

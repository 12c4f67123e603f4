/*
 * Checks structure_fault by damage: truetype, cff_font and cff2_font build fonts that pass, and
 * each table row changes a few bytes of one and expects the exact reason. The builders write
 * tables byte by byte and the rows patch fixed offsets in them, so a change to a builder's layout
 * moves what the rows hit. The fonts that sfnt writes record no checksum for glyf, which is what
 * lets outlines be walked; set_checksum turns that off. The later tests cover what one damaged
 * plain font cannot show: skipped outlines, collections and the record that inspect_content fills.
 */
#include "scanner/structure_check.h"

#include <functional>

#include <gtest/gtest.h>

#include "scanner/inspect.h"
#include "scanner/test_fonts.h"

namespace kernwell {
namespace {

using namespace test_fonts;

using Tables = std::vector<std::pair<std::string, Bytes>>;

// Gives the first entry with the tag, added empty at the end when there is none. Adding may move
// the vector's elements, so a reference from an earlier call must not be used after a call that
// adds.
Bytes& table(Tables& tables, std::string_view tag) {
    for (auto& t : tables)
        if (t.first == tag) return t.second;
    tables.emplace_back(std::string(tag), Bytes{});
    return tables.back().second;
}

void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// A triangle: one contour of three on-curve points, each coordinate one byte.
Bytes triangle() {
    // Later offsets rely on this layout: contour count at 0, end point at 10, instruction length
    // at 12, flags at 14 to 16, coordinates from 17. That makes 23 bytes, and set_outlines adds
    // one of padding, so a damaged glyph has to want two more bytes before it runs past its end.
    Bytes b;
    for (const std::uint32_t v : {1, 0, 0, 10, 10, 2}) put16(b, v);  // contours, bounding box, end point 2
    put16(b, 0);                                                     // no instructions
    for (int i = 0; i < 3; ++i) b.push_back(0x01 | 0x02 | 0x04);     // on curve, short x, short y
    for (int i = 0; i < 6; ++i) b.push_back(5);
    return b;
}

// Glyph 1 once more, moved by word arguments.
Bytes composite_of(std::uint32_t component) {
    Bytes b;
    // A contour count of -1 marks a composite. The flags land at 10 and the component's glyph at
    // 12; without the more-components bit this component is the last, and the outline is 18 bytes.
    put16(b, 0xFFFF);
    for (int i = 0; i < 4; ++i) put16(b, 0);
    put16(b, 0x0001 | 0x0002);  // word arguments that are x and y offsets
    put16(b, component);
    put16(b, 3);
    put16(b, 4);
    return b;
}

// glyf and a short loca for the outlines, each padded to an even length.
void set_outlines(Tables& t, const std::vector<Bytes>& outlines) {
    // A short loca stores half of each offset, so every outline must start at an even byte.
    // Outlines of 0, 23 and 18 bytes give offsets 0, 0, 24 and 42, stored as 0, 0, 12 and 21; the
    // equal neighbours make glyph 0 empty.
    Bytes glyf, loca;
    for (const auto& outline : outlines) {
        put16(loca, static_cast<std::uint32_t>(glyf.size() / 2));
        append(glyf, outline);
        if (glyf.size() % 2) glyf.push_back(0);
    }
    put16(loca, static_cast<std::uint32_t>(glyf.size() / 2));
    table(t, "glyf") = glyf;
    table(t, "loca") = loca;
}

// A full metric for each glyph: two bytes of advance and two of side bearing.
Bytes hmtx_for(std::uint32_t glyphs) { return Bytes(4 * glyphs, 0); }

Bytes hhea_with(std::uint32_t metrics) {
    Bytes b = hhea_table();
    // The count of full metrics is the last field of the 36 bytes.
    set16(b, 34, metrics);
    return b;
}

Bytes os2_table(std::uint32_t version, std::size_t length) {
    Bytes b(length, 0);
    set16(b, 0, version);
    return b;
}

Bytes post_table(std::uint32_t version) {
    Bytes b(32, 0);
    set32(b, 0, version);
    return b;
}

// A TrueType font of three glyphs: .notdef empty, 'A' a triangle, 'B' a composite of 'A'; every table
// a renderer reads is there.
Tables truetype() {
    // glyf and loca are not in the list, so set_outlines appends them. The three glyphs must agree
    // throughout: maxp's count, hhea's metrics, hmtx's 12 bytes and loca's four entries.
    Tables t{{"cmap", cmap_table({{3, 1, cmap_format4({{'A', 1}, {'B', 2}})}})},
             {"head", head_table()},
             {"hhea", hhea_with(3)},
             {"hmtx", hmtx_for(3)},
             {"maxp", maxp_table(0x00010000, 3)},
             {"name", name_table({name(1, u"Probe")})},
             {"OS/2", os2_table(4, 96)},
             {"post", post_table(0x00030000)}};
    set_outlines(t, {{}, triangle(), composite_of(1)});
    return t;
}

// Writes a CFF INDEX: the count, the offset size, one offset more than there are items, then the
// data. Offsets count from 1 and take two bytes; the single item 'P' gives offsets 1 and 2 and 8
// bytes in all. An empty INDEX is its count alone. wide_count writes the 4-byte count that CFF2
// uses.
Bytes index_of(const std::vector<Bytes>& items, bool wide_count = false) {
    Bytes b;
    if (wide_count) {
        put32(b, static_cast<std::uint32_t>(items.size()));
    } else {
        put16(b, static_cast<std::uint32_t>(items.size()));
    }
    if (items.empty()) return b;
    b.push_back(2);  // offSize
    std::uint32_t offset = 1;
    put16(b, offset);
    // Each step adds the item's size and writes the sum, which is the end of this item and the
    // start of the next.
    for (const auto& item : items) put16(b, offset += static_cast<std::uint32_t>(item.size()));
    for (const auto& item : items) append(b, item);
    return b;
}

// A Top DICT of one operator: CharStrings at offset, as a 5-byte integer.
Bytes charstrings_dict(std::uint32_t offset) {
    // The long integer form is used even for small values, so the dictionary is 6 bytes long
    // whatever the offset.
    Bytes b{29};
    put32(b, offset);
    b.push_back(17);
    return b;
}

const Bytes endchar{14};

// A CFF of count CharStrings, each "endchar"; the CharStrings INDEX follows the four INDEXes of the header.
Bytes cff_table(std::uint32_t charstrings) {
    const Bytes names = index_of({{'P'}});
    const Bytes strings = index_of({});
    const Bytes subrs = index_of({});
    // The dictionary holds the offset of data that follows it, so its size has to be known before
    // its value; a trial with offset 0 has the same length. The parts are 4 + 8 + 13 + 2 + 2
    // bytes, so the CharStrings INDEX starts at 29.
    const std::uint32_t top_size = static_cast<std::uint32_t>(index_of({charstrings_dict(0)}).size());
    const std::uint32_t at =
        static_cast<std::uint32_t>(4 + names.size() + top_size + strings.size() + subrs.size());
    Bytes b{1, 0, 4, 2};
    append(b, names);
    append(b, index_of({charstrings_dict(at)}));
    append(b, strings);
    append(b, subrs);
    append(b, index_of(std::vector<Bytes>(charstrings, endchar)));
    return b;
}

Bytes cff2_table(std::uint32_t charstrings) {
    // The CharStrings INDEX follows the 5-byte header, the 6-byte Top DICT and the 4-byte count of
    // an empty Global Subr INDEX, at 15.
    const Bytes top = charstrings_dict(5 + 6 + 4);
    Bytes b{2, 0, 5};
    put16(b, static_cast<std::uint32_t>(top.size()));
    append(b, top);
    append(b, index_of({}, true));
    append(b, index_of(std::vector<Bytes>(charstrings, endchar), true));
    return b;
}

Tables without_outlines(Tables t) {
    std::erase_if(t, [](const auto& entry) { return entry.first == "glyf" || entry.first == "loca"; });
    return t;
}

Tables cff_font() {
    Tables t = without_outlines(truetype());
    // No glyf is left, so the outline check ends at once, and it is the number of CharStrings that
    // has to match these 3 glyphs.
    table(t, "maxp") = maxp_table(0x00005000, 3);
    table(t, "CFF ") = cff_table(3);
    return t;
}

Tables cff2_font() {
    Tables t = without_outlines(truetype());
    table(t, "maxp") = maxp_table(0x00005000, 3);
    table(t, "CFF2") = cff2_table(3);
    return t;
}

Bytes format14(std::uint32_t mappings_offset, std::uint32_t glyph) {
    Bytes b;
    put16(b, 14);
    // A header of 10 bytes, one selector record of 11, a count of 4 and one mapping of 5 make 30
    // bytes. The mappings therefore start at 21, the offset an intact table is given; 200 points
    // beyond it.
    put32(b, 10 + 11 + 4 + 5);
    put32(b, 1);
    b.insert(b.end(), {0x00, 0xFE, 0x00});  // VS1
    put32(b, 0);
    put32(b, mappings_offset);
    put32(b, 1);
    b.insert(b.end(), {0x00, 0x00, 'A'});
    put16(b, glyph);
    return b;
}

Bytes with_cmap(std::vector<Subtable> subtables) { return cmap_table(subtables); }

// Format 2 with every lead byte on subheader 0: single-byte codes from 'A' to the given glyphs.
Bytes single_byte_format2(const std::vector<std::uint16_t>& glyphs) {
    Bytes b;
    for (const std::uint32_t v : {2, 0, 0}) put16(b, v);
    // The 256 two-byte keys stay zero, and subheader 0 starts at 518.
    b.resize(6 + 512, 0);
    // First code, entry count, delta and range offset. The range offset counts from its own
    // position, so 2 skips just itself and lands on the first glyph.
    for (const std::uint32_t v : {std::uint32_t{'A'}, static_cast<std::uint32_t>(glyphs.size()), 0u, 2u})
        put16(b, v);
    for (const auto glyph : glyphs) put16(b, glyph);
    set16(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// One segment from first to last mapped by idDelta alone, and the closing segment.
Bytes delta_format4(std::uint16_t first, std::uint16_t last, int delta) {
    Bytes b;
    for (const std::uint32_t v : {4, 32, 0, 4, 0, 0, 0}) put16(b, v);
    for (const std::uint32_t v : {std::uint32_t{last}, 0xFFFFu, 0u, std::uint32_t{first}, 0xFFFFu})
        put16(b, v);
    // Format 4 adds the delta modulo 65536: 1 - 'A' is stored as 0xFFC0 and turns 'A' (0x41) into
    // 1. With -'A' - 1, 'A' becomes 65535 and 'B' becomes 0, so the end of a run can be a lower
    // glyph than its start.
    put16(b, static_cast<std::uint16_t>(delta));
    for (const std::uint32_t v : {1, 0, 0}) put16(b, v);
    return b;
}

struct StructureCase {
    std::string name;
    std::function<Tables()> intact;
    std::function<void(Tables&)> damage;
    std::string reason;
};

void PrintTo(const StructureCase& c, std::ostream* os) { *os << c.name; }

class StructureChecks : public testing::TestWithParam<StructureCase> {};

TEST_P(StructureChecks, FindTheDamageAndPassTheIntactFont) {
    Tables tables = GetParam().intact();
    // Passing first shows that the reason comes from the damage and not from the font.
    EXPECT_EQ(structure_fault(sfnt(tables)), std::nullopt);
    GetParam().damage(tables);
    EXPECT_EQ(structure_fault(sfnt(tables)), GetParam().reason);
}

// Glyph 1 starts at byte 0 of glyf, since glyph 0 is empty, and glyph 2 at 24, so 24 + 10 and 24 +
// 12 are the composite's flags and component. loca entries are halved: 100 in the last one reads
// as 200. In the CFF table the Name INDEX starts at 4, with its item's end offset at 9; the Top
// DICT INDEX starts at 12, with the CharStrings offset at 20 and its operator at 24. The only cmap
// subtable lies at 12, and its byte 16 is the second segment's end code.
INSTANTIATE_TEST_SUITE_P(
    Cases, StructureChecks,
    testing::Values(
        StructureCase{"LocaShorterThanTheGlyphCount", truetype,
                      [](Tables& t) { table(t, "maxp") = maxp_table(0x00010000, 5); },
                      "Broken loca table: 8 bytes, where 5 glyphs need 12"},
        StructureCase{"LocaFalling", truetype, [](Tables& t) { set16(table(t, "loca"), 2, 20); },
                      "Broken loca table: the offset of glyph 2 lies before that of glyph 1"},
        StructureCase{"LocaPastGlyf", truetype, [](Tables& t) { set16(table(t, "loca"), 6, 100); },
                      "Broken loca table: its last offset 200 lies past the end of glyf (42 bytes)"},
        StructureCase{"GlyfWithoutLoca", truetype,
                      [](Tables& t) { std::erase_if(t, [](const auto& e) { return e.first == "loca"; }); },
                      "Broken glyf table: no loca table locates its glyphs"},
        StructureCase{"CoordinatesPastTheGlyph", truetype,
                      [](Tables& t) { table(t, "glyf")[14] = 0x01; },  // a long x for point 0
                      "Broken glyf table: glyph 1 runs past its end"},
        StructureCase{"InstructionsPastTheGlyph", truetype, [](Tables& t) { set16(table(t, "glyf"), 12, 9); },
                      "Broken glyf table: glyph 1 runs past its end"},
        StructureCase{"ContourEndsThatDoNotRise", truetype,
                      [](Tables& t) {
                          Bytes& glyf = table(t, "glyf");
                          set16(glyf, 0, 2);  // two contours: ends 2 and then 0
                          set16(glyf, 12, 0);
                      },
                      "Broken glyf table: glyph 1 has contour ends that do not rise"},
        StructureCase{"FlagRepeatsPastThePoints", truetype,
                      [](Tables& t) { table(t, "glyf")[14] = 0x0F; },  // repeated 7 more times
                      "Broken glyf table: glyph 1 has more point flags than points"},
        StructureCase{"ComponentBeyondTheFont", truetype,
                      [](Tables& t) { set16(table(t, "glyf"), 24 + 12, 7); },
                      "Broken glyf table: glyph 2 uses glyph 7, beyond the font's 3 glyphs"},
        StructureCase{
            "ComponentScalePastTheGlyph", truetype,
            [](Tables& t) { set16(table(t, "glyf"), 24 + 10, 0x0003 | 0x0080); },  // a 2 by 2 matrix
            "Broken glyf table: glyph 2 runs past its end"},
        StructureCase{"MoreComponentsPastTheGlyph", truetype,
                      [](Tables& t) { set16(table(t, "glyf"), 24 + 10, 0x0003 | 0x0020); },
                      "Broken glyf table: glyph 2 runs past its end"},
        StructureCase{"CffCharStringsFewerThanGlyphs", cff_font,
                      [](Tables& t) { table(t, "CFF ") = cff_table(2); },
                      "Broken CFF table: 2 CharStrings for 3 glyphs"},
        StructureCase{"CffNameIndexPastTheTable", cff_font, [](Tables& t) { table(t, "CFF ")[9] = 0x7F; },
                      "Broken CFF table: its Name INDEX runs past its end"},
        StructureCase{"CffCharStringsOffsetPastTheTable", cff_font,
                      [](Tables& t) { set32(table(t, "CFF "), 4 + 8 + 8, 0x10000); },
                      "Broken CFF table: its CharStrings INDEX runs past its end"},
        StructureCase{"CffTopDictWithoutCharStrings", cff_font,
                      [](Tables& t) { table(t, "CFF ")[4 + 8 + 12] = 15; },  // charset instead
                      "Broken CFF table: its Top DICT locates no CharStrings"},
        StructureCase{"CffGlobalSubrsCut", cff_font,
                      [](Tables& t) {
                          Bytes& cff = table(t, "CFF ");
                          cff.resize(4 + 8 + 13 + 2);  // up to the String INDEX
                          cff.push_back(0);            // half a count
                      },
                      "Broken CFF table: its Global Subr INDEX runs past its end"},
        StructureCase{"Cff2CharStringsMoreThanGlyphs", cff2_font,
                      [](Tables& t) { table(t, "CFF2") = cff2_table(4); },
                      "Broken CFF2 table: 4 CharStrings for 3 glyphs"},
        StructureCase{"Cff2TopDictPastTheTable", cff2_font,
                      [](Tables& t) { set16(table(t, "CFF2"), 3, 900); },
                      "Broken CFF2 table: its Top DICT runs past its end"},
        StructureCase{"HmtxShorterThanItsMetrics", truetype, [](Tables& t) { table(t, "hmtx").resize(6); },
                      "Broken hmtx table: 6 bytes, where 3 glyphs with 3 full metrics need 12"},
        StructureCase{"HheaWithoutMetrics", truetype, [](Tables& t) { table(t, "hhea") = hhea_with(0); },
                      "Broken hhea table: it counts no horizontal metrics"},
        StructureCase{"CmapGlyphBeyondTheFont", truetype,
                      [](Tables& t) {
                          table(t, "cmap") = with_cmap({{3, 1, cmap_format4({{'A', 3}})}});
                      },
                      "Broken cmap table: subtable 0 (format 4) maps to glyph 3, beyond the font's 3 glyphs"},
        StructureCase{"CmapDeltaRunBeyondTheFont", truetype,
                      [](Tables& t) {
                          // Codes 'A' to 'C' become 1 to 3; only the end of the run leaves the
                          // font.
                          table(t, "cmap") = with_cmap({{3, 1, delta_format4('A', 'C', 1 - 'A')}});
                      },
                      "Broken cmap table: subtable 0 (format 4) maps to glyph 3, beyond the font's 3 glyphs"},
        StructureCase{"CmapSegmentsOutOfOrder", truetype,
                      [](Tables& t) { set16(table(t, "cmap"), 12 + 16, '@'); },
                      "Broken cmap table: subtable 0 (format 4) lists its ranges out of order"},
        StructureCase{
            "CmapFormat12GroupsOverlapping", truetype,
            [](Tables& t) {
                // 0x42 closes the first group and opens the second; both glyphs exist, so order is
                // the only fault.
                table(t, "cmap") = with_cmap({{3, 10, cmap_groups(12, {{0x41, 0x42, 1}, {0x42, 0x42, 2}})}});
            },
            "Broken cmap table: subtable 0 (format 12) lists its ranges out of order"},
        StructureCase{
            "CmapFormat13GlyphBeyondTheFont", truetype,
            [](Tables& t) {
                // Format 13 maps the whole range to the one glyph, with nothing added per code.
                table(t, "cmap") = with_cmap({{0, 6, cmap_groups(13, {{0x41, 0x4F, 9}})}});
            },
            "Broken cmap table: subtable 0 (format 13) maps to glyph 9, beyond the font's 3 glyphs"},
        StructureCase{
            "CmapFormat0OnAnotherPlatform", truetype,
            [](Tables& t) {
                auto& cmap = table(t, "cmap");
                // Subtable 0 is intact, and the fault is still found in the one behind it.
                cmap = with_cmap({{3, 1, cmap_format4({{'A', 1}})}, {1, 0, cmap_format0({{'Z', 40}})}});
            },
            "Broken cmap table: subtable 1 (format 0) maps to glyph 40, beyond the font's 3 glyphs"},
        StructureCase{"CmapFormat2GlyphBeyondTheFont", truetype,
                      [](Tables& t) {
                          table(t, "cmap") = with_cmap({{3, 1, single_byte_format2({1, 2, 9})}});
                      },
                      "Broken cmap table: subtable 0 (format 2) maps to glyph 9, beyond the font's 3 glyphs"},
        StructureCase{"CmapFormat2GlyphArrayPastTheTable", truetype,
                      [](Tables& t) {
                          Bytes two = single_byte_format2({1, 2});
                          set16(two, 518 + 2, 40);
                          table(t, "cmap") = with_cmap({{3, 1, two}});
                      },
                      "Broken cmap table: subtable 0 (format 2) runs past its end"},
        StructureCase{"CmapFormat6PastTheTable", truetype,
                      [](Tables& t) {
                          Bytes six = cmap_format6('A', {1, 2});
                          // The entry count lies at 8; 30 entries need 60 bytes where 4 follow.
                          set16(six, 8, 30);
                          table(t, "cmap") = with_cmap({{0, 3, six}});
                      },
                      "Broken cmap table: subtable 0 (format 6) runs past its end"},
        StructureCase{
            "CmapFormat10GlyphBeyondTheFont", truetype,
            [](Tables& t) {
                table(t, "cmap") = with_cmap({{0, 4, cmap_format10(0x1F600, {1, 5})}});
            },
            "Broken cmap table: subtable 0 (format 10) maps to glyph 5, beyond the font's 3 glyphs"},
        StructureCase{
            "CmapFormat14MappingsPastTheTable", truetype,
            [](Tables& t) {
                table(t, "cmap") = with_cmap({{3, 1, cmap_format4({{'A', 1}})}, {0, 5, format14(200, 1)}});
            },
            "Broken cmap table: subtable 1 (format 14) runs past its end"},
        StructureCase{
            "CmapFormat14GlyphBeyondTheFont", truetype,
            [](Tables& t) {
                table(t, "cmap") = with_cmap({{3, 1, cmap_format4({{'A', 1}})}, {0, 5, format14(21, 4)}});
            },
            "Broken cmap table: subtable 1 (format 14) maps to glyph 4, beyond the font's 3 glyphs"},
        StructureCase{"CmapUnknownFormat", truetype,
                      [](Tables& t) {
                          table(t, "cmap") =
                              with_cmap({{3, 1, cmap_format4({{'A', 1}})}, {3, 1, Bytes{0, 9, 0, 0, 0, 0}}});
                      },
                      "Broken cmap table: subtable 1 has the unknown format 9"},
        StructureCase{"CmapSubtablePastTheTable", truetype,
                      [](Tables& t) {
                          Bytes& cmap = table(t, "cmap");
                          cmap = with_cmap({{3, 1, cmap_format4({{'A', 1}})}, {1, 0, cmap_format0({})}});
                          set32(cmap, 4 + 8 + 4, 0xFFFF);
                      },
                      "Broken cmap table: subtable 1 lies past its end"},
        StructureCase{"NameRecordOutsideTheStorage", truetype,
                      [](Tables& t) { set16(table(t, "name"), 6 + 10, 40); },
                      "Broken name table: record 0 points outside the string storage"},
        StructureCase{"NameStorageOutsideTheTable", truetype,
                      [](Tables& t) { set16(table(t, "name"), 4, 400); },
                      "Broken name table: its string storage lies past its end"},
        StructureCase{"Os2ShorterThanItsVersion", truetype, [](Tables& t) { table(t, "OS/2").resize(80); },
                      "Broken OS/2 table: 80 bytes, where version 4 needs 86"},
        StructureCase{"PostOfUnknownVersion", truetype,
                      [](Tables& t) { table(t, "post") = post_table(0x00070000); },
                      "Broken post table: unknown version 0x00070000"},
        StructureCase{"PostNameIndicesPastTheTable", truetype,
                      [](Tables& t) {
                          Bytes post = post_table(0x00020000);
                          put16(post, 3);
                          put16(post, 0);
                          table(t, "post") = post;
                      },
                      "Broken post table: its glyph name indices run past its end"},
        StructureCase{
            "CmapDeltaRunWrappingPastTheLastGlyph", truetype,
            [](Tables& t) {
                table(t, "cmap") = with_cmap({{3, 1, delta_format4('A', 'B', -'A' - 1)}});
            },
            "Broken cmap table: subtable 0 (format 4) maps to glyph 65535, beyond the font's 3 glyphs"}),
    [](const auto& info) { return info.param.name; });

// The intact form of each cmap format the rows above break.
TEST(StructureChecks, PassEveryIntactCmapFormat) {
    for (const auto& subtables : std::vector<std::vector<Subtable>>{
             {{1, 0, cmap_format0({{'A', 1}, {'B', 2}})}},
             {{3, 1, single_byte_format2({1, 2})}},
             {{0, 3, cmap_format6('A', {1, 2})}},
             {{0, 4, cmap_format10(0x1F600, {1, 2})}},
             {{3, 10, cmap_groups(12, {{0x41, 0x42, 1}, {0x1F600, 0x1F600, 2}})}},
             {{0, 6, cmap_groups(13, {{0x41, 0x4F, 2}})}},
             {{3, 1, cmap_format4({{'A', 1}})}, {0, 5, format14(21, 2)}}}) {
        Tables tables = truetype();
        table(tables, "cmap") = with_cmap(subtables);
        EXPECT_EQ(structure_fault(sfnt(tables)), std::nullopt) << subtables.back().data[1];
    }
}

// Applications draw text with the glyphs a character map reaches; another broken outline is skipped.
TEST(StructureChecks, JudgeTheOutlinesOfMappedGlyphsAndGlyphZero) {
    Tables tables = truetype();
    // 0x01 clears both short bits, so x and y of point 0 take two bytes each, and the outline
    // wants 25 bytes of its 24.
    table(tables, "glyf")[14] = 0x01;  // glyph 1 runs past its end
    // Only glyph 2 is mapped. It is made from glyph 1, so the pass also shows that a component's
    // own outline is not judged through the composite.
    table(tables, "cmap") = with_cmap({{3, 1, cmap_format4({{'B', 2}})}});
    EXPECT_EQ(structure_fault(sfnt(tables)), std::nullopt);
    // Glyph 0 now holds the triangle and no code maps to it, yet it is judged. The outlines are
    // written anew here, so the damage has to be repeated.
    set_outlines(tables, {triangle(), {}, composite_of(0)});
    table(tables, "glyf")[14] = 0x01;  // now glyph 0
    EXPECT_EQ(structure_fault(sfnt(tables)), "Broken glyf table: glyph 0 runs past its end");
}

// A loca without its closing entry ends the last glyph at the end of glyf, and hmtx may lack that
// glyph's side bearing, as renderers read them.
TEST(StructureChecks, AcceptALastGlyphWithoutItsClosingEntries) {
    Tables tables = truetype();
    // Three entries remain, 0, 0 and 12; glyph 2 runs from 24 to the end of glyf at 42.
    table(tables, "loca").resize(6);
    table(tables, "hhea") = hhea_with(2);
    // Two full metrics take 8 bytes and glyph 2's side bearing 2 more; the 8 are enough. One byte
    // fewer cuts a full metric, and the reason then names all 10.
    table(tables, "hmtx").resize(8);
    EXPECT_EQ(structure_fault(sfnt(tables)), std::nullopt);
    table(tables, "hmtx").resize(7);
    EXPECT_EQ(structure_fault(sfnt(tables)),
              "Broken hmtx table: 7 bytes, where 3 glyphs with 2 full metrics need 10");
}

void set_checksum(Bytes& font, std::string_view tag, std::uint32_t checksum) {
    // Steps through the whole font a record at a time, not just the directory, so it relies on no
    // table's data holding the tag at such a step. It suits a plain sfnt, whose records start at
    // 12.
    for (std::size_t record = 12; record + 16 <= font.size(); record += 16)
        if (std::string_view(reinterpret_cast<const char*>(&font[record]), 4) == tag)
            set32(font, record + 4, checksum);
}

// A recorded checksum speaks for the outlines' bytes (it is checked first); loca is judged all the same.
TEST(StructureChecks, WalkTheOutlinesOnlyOfAGlyfWithoutAChecksum) {
    Tables tables = truetype();
    table(tables, "glyf")[14] = 0x01;
    Bytes font = sfnt(tables);
    EXPECT_EQ(structure_fault(font), "Broken glyf table: glyph 1 runs past its end");
    // Any value but 0 will do: structure_fault only asks whether a checksum is recorded and does
    // not compare it.
    set_checksum(font, "glyf", 0x12345678);
    EXPECT_EQ(structure_fault(font), std::nullopt);
    set16(table(tables, "loca"), 2, 20);
    font = sfnt(tables);
    set_checksum(font, "glyf", 0x12345678);
    EXPECT_EQ(structure_fault(font), "Broken loca table: the offset of glyph 2 lies before that of glyph 1");
}

Bytes two_faces(const Tables& first, const Tables& second) {
    // The second face's position is known only when the first has been appended, so its entry, at
    // 12 + 4 = 16, starts as 0 and is filled in after. Each face is built with its own position as
    // the base, since table offsets count from the start of the file.
    Bytes file = collection(2, {20, 0});
    append(file, sfnt(first, 0x00010000, 20));
    set32(file, 16, static_cast<std::uint32_t>(file.size()));
    append(file, sfnt(second, 0x00010000, static_cast<std::uint32_t>(file.size())));
    return file;
}

TEST(StructureChecks, JudgeEveryFaceOfACollectionAndNameTheFace) {
    Tables broken = truetype();
    table(broken, "glyf")[14] = 0x01;
    EXPECT_EQ(structure_fault(two_faces(truetype(), truetype())), std::nullopt);
    EXPECT_EQ(structure_fault(two_faces(truetype(), broken)),
              "Broken glyf table: glyph 1 runs past its end (face 1)");
    // Face 0 is judged first, and a fault there carries no face number.
    EXPECT_EQ(structure_fault(two_faces(broken, broken)), "Broken glyf table: glyph 1 runs past its end");
    // The glyf damage is still there, but the glyph count is needed before the other tables can be
    // judged, so its fault comes first.
    table(broken, "maxp") = maxp_table(0x00010000, 0);
    EXPECT_EQ(structure_fault(two_faces(truetype(), broken)),
              "Broken maxp table: it gives no glyph count (face 1)");
}

// The reason comes after the product's own checks and keeps the names: the late-failure fill.
TEST(StructureChecks, ABrokenFontKeepsItsNamesAndLosesItsScripts) {
    Tables tables = truetype();
    table(tables, "glyf")[14] = 0x01;
    FontRecord r;
    inspect_content(r, "/fonts/Probe.ttf", sfnt(tables));
    EXPECT_TRUE(r.corrupted);
    EXPECT_EQ(r.corruption_reason, "Broken glyf table: glyph 1 runs past its end");
    EXPECT_EQ(r.family_name, "Probe");
    EXPECT_EQ(r.subfamily_name, "Regular");
    EXPECT_TRUE(r.scripts.empty());
    EXPECT_EQ(r.primary_language, "Unknown");

    // The same font undamaged, to show that the corruption above comes from the one changed byte.
    FontRecord intact;
    inspect_content(intact, "/fonts/Probe.ttf", sfnt(truetype()));
    EXPECT_FALSE(intact.corrupted) << intact.corruption_reason.value_or("");
}

}  // namespace
}  // namespace kernwell

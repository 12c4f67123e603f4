/*
 * Checks parse_first_face against fonts assembled in memory: a list of tags and bytes is given to
 * sfnt or collection_of, sometimes cut or patched at a byte offset, and the result is parsed.
 * Faulty inputs go mostly through one parameterised test that compares the fault; healthy ones are
 * checked for the fields and records they yield. Patched offsets rest on a 12-byte header followed
 * by 16-byte records in list order, so reordering a table list moves what a test damages.
 */
#include "scanner/sfnt_reader.h"

#include <gtest/gtest.h>

#include "scanner/test_fonts.h"

namespace kernwell {
namespace {

using namespace test_fonts;

using Tables = std::vector<std::pair<std::string, Bytes>>;

// The smallest set of tables a face parses with; each argument swaps one for a damaged or altered
// form. head comes first, which tests that patch record 0 rely on.
Tables required(Bytes head = head_table(), Bytes hhea = hhea_table(), Bytes maxp = maxp_table()) {
    return {{"head", std::move(head)}, {"hhea", std::move(hhea)}, {"maxp", std::move(maxp)}};
}

Tables without(Tables tables, std::string_view tag) {
    std::erase_if(tables, [&](const auto& t) { return t.first == tag; });
    return tables;
}

// The face's cursors view the bytes passed in, so a caller that reads name_table or character_map
// must keep those bytes alive; numbers such as units_per_em outlive them.
std::expected<SfntFace, SfntFault> parse(const Bytes& bytes) { return parse_first_face(bytes); }

// A size above the current one would append zeros rather than cut.
Bytes truncated(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Nothing is relocated: an sfnt appended behind a collection header must be built with its
// position there as the base, for example 16 behind a header that lists one face (12 + 4 bytes).
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct FaultCase {
    std::string name;
    Bytes bytes;
    SfntFault fault;
};

class SfntFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(SfntFaults, NamesTheFault) {
    const auto face = parse(GetParam().bytes);
    // error() may be called only on an expected without a value, so this has to stop the test, not
    // just record a failure.
    ASSERT_FALSE(face.has_value());
    EXPECT_EQ(face.error(), GetParam().fault);
}

// The table followed by length - its own size bytes of 0xFF, listed with the longer length.
Bytes padded(Bytes table, std::size_t length) {
    // A length below the table's size cuts it instead: HeadShort asks for 53 bytes, one fewer than
    // the 54 that head needs.
    table.resize(length, 0xFF);
    return table;
}

Bytes head_with_length(std::size_t length) { return padded(head_table(), length); }

// One listed face makes a header of 12 + 4 = 16 bytes, so offset 16 with nothing behind it is the
// end of the file and counts as an unknown magic, while 1000 lies past it and is malformed.
// DirectoryCut keeps 44 bytes, two of three records. CollectionOffsetArrayCut declares three
// offsets, which need 24 bytes, and holds 20. The last case has two faults and fixes their order:
// head is judged before hhea.
INSTANTIATE_TEST_SUITE_P(
    Cases, SfntFaults,
    testing::Values(
        FaultCase{"Empty", {}, SfntFault::UnknownMagic},
        FaultCase{"ThreeBytes", {0, 1, 0}, SfntFault::UnknownMagic},
        FaultCase{"Typ1", sfnt(required(), 0x74797031), SfntFault::UnknownMagic},
        FaultCase{"Woff", sfnt(required(), 0x774F4646), SfntFault::UnknownMagic},
        FaultCase{"CollectionHeaderCut", truncated(collection(1, {16}), 10), SfntFault::MalformedFont},
        FaultCase{"CollectionWithoutFaces", concat(collection(0, {}), Bytes(16, 0)),
                  SfntFault::FaceIndexOutOfBounds},
        FaultCase{"CollectionOffsetArrayCut", concat(collection(3, {20}), Bytes(4, 0)),
                  SfntFault::MalformedFont},
        FaultCase{"CollectionHugeFaceCount", collection(0xFFFFFFFF, {16}), SfntFault::MalformedFont},
        FaultCase{"FirstFaceInsideOffsetArray", concat(collection(2, {12, 16}), sfnt(required())),
                  SfntFault::MalformedFont},
        FaultCase{"FirstFacePastEnd", collection(1, {1000}), SfntFault::MalformedFont},
        FaultCase{"FirstFaceAtEnd", collection(1, {16}), SfntFault::UnknownMagic},
        FaultCase{"FirstFaceIsCollection", concat(collection(1, {16}), collection(1, {32})),
                  SfntFault::UnknownMagic},
        FaultCase{"FirstFaceMagicUnknown", concat(collection(1, {16}), sfnt(required(), 0x774F4646, 16)),
                  SfntFault::UnknownMagic},
        FaultCase{"OffsetTableCut", truncated(sfnt(required()), 5), SfntFault::MalformedFont},
        FaultCase{"DirectoryCut", truncated(sfnt(required()), 12 + 16 * 2), SfntFault::MalformedFont},
        FaultCase{"NoHead", sfnt(without(required(), "head")), SfntFault::NoHeadTable},
        FaultCase{"HeadUnitsZero", sfnt(required(head_table(0))), SfntFault::NoHeadTable},
        FaultCase{"HeadUnitsFive", sfnt(required(head_table(5))), SfntFault::NoHeadTable},
        FaultCase{"HeadUnitsFifteen", sfnt(required(head_table(15))), SfntFault::NoHeadTable},
        FaultCase{"HeadUnitsAboveLimit", sfnt(required(head_table(16385))), SfntFault::NoHeadTable},
        FaultCase{"HeadLocaFormatTwo", sfnt(required(head_table(1000, 2))), SfntFault::NoHeadTable},
        FaultCase{"HeadShort", sfnt(required(head_with_length(53))), SfntFault::NoHeadTable},
        FaultCase{"NoHhea", sfnt(without(required(), "hhea")), SfntFault::NoHheaTable},
        FaultCase{"HheaShort", sfnt(required(head_table(), truncated(hhea_table(), 35))),
                  SfntFault::NoHheaTable},
        FaultCase{"NoMaxp", sfnt(without(required(), "maxp")), SfntFault::NoMaxpTable},
        FaultCase{"MaxpVersionTwo", sfnt(required(head_table(), hhea_table(), maxp_table(0x00020000))),
                  SfntFault::NoMaxpTable},
        FaultCase{"MaxpNoGlyphs", sfnt(required(head_table(), hhea_table(), maxp_table(0x00005000, 0))),
                  SfntFault::NoMaxpTable},
        FaultCase{"MaxpCut", sfnt(required(head_table(), hhea_table(), truncated(maxp_table(), 5))),
                  SfntFault::NoMaxpTable},
        FaultCase{"HeadBadAndHheaMissing", sfnt(without(required(head_table(0)), "hhea")),
                  SfntFault::NoHeadTable}),
    [](const auto& info) { return info.param.name; });

TEST(SfntReader, ParsesAPlainFaceAndACollectionsFirstFace) {
    for (const Bytes& bytes :
         {sfnt(required(head_table(2048))), sfnt(required(head_table(2048)), 0x4F54544F),
          sfnt(required(head_table(2048)), 0x74727565), collection_of(required(head_table(2048)))}) {
        const auto face = parse(bytes);
        ASSERT_TRUE(face.has_value());
        EXPECT_EQ(face->units_per_em, 2048);
        EXPECT_FALSE(face->character_map.has_value());
        EXPECT_FALSE(face->name_table.has_value());
    }
}

TEST(SfntReader, AcceptsTheUnitsPerEmLimitsAndMaxpVersionOne) {
    // Both ends are inclusive: the fault cases refuse 15 and 16385. The single glyph is likewise
    // the lowest count accepted.
    for (const std::uint32_t units : {16u, 16384u}) {
        const auto face =
            parse(sfnt(required(head_table(units, 1), hhea_table(), maxp_table(0x00010000, 1))));
        ASSERT_TRUE(face.has_value()) << units;
        EXPECT_EQ(face->units_per_em, units);
    }
}

struct PaddedCase {
    std::string name;
    std::size_t head_length, hhea_length;
};

class PaddedTables : public testing::TestWithParam<PaddedCase> {};

// Tools that pad table lengths list head and hhea longer than their fixed size: such a font is healthy, and
// head's fields come from its first 54 bytes, whatever the padding holds.
TEST_P(PaddedTables, AreReadFromTheirFirstBytes) {
    const auto& c = GetParam();
    // The filler is 0xFF, so a field taken from the padding would not give 2048 units.
    const auto face = parse(
        sfnt(required(padded(head_table(2048, 1), c.head_length), padded(hhea_table(), c.hhea_length))));
    ASSERT_TRUE(face.has_value()) << fault_name(face.error());
    EXPECT_EQ(face->units_per_em, 2048);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaddedTables,
                         testing::Values(PaddedCase{"Exact", 54, 36}, PaddedCase{"HeadByOne", 55, 36},
                                         PaddedCase{"HeadToWord", 56, 36}, PaddedCase{"HheaToWord", 54, 40},
                                         PaddedCase{"BothLong", 64, 64}, PaddedCase{"HeadPage", 4096, 36}),
                         [](const auto& info) { return info.param.name; });

// A record that points outside the file is as if unlisted; among listed records of one tag the later counts.
// A cut file: any record of any face whose range leaves the file is MalformedFont, also an unused one.
TEST(SfntReader, TableRecordsOutsideTheFileAreMalformedAndTheLaterDuplicateCounts) {
    Bytes outside = sfnt(required(head_table(1000)));
    // In 32 bits 0xFFFFFFF0 plus head's 54 bytes wraps round to 38, which would look like a range
    // inside the file.
    set32(outside, 12 + 8, 0xFFFFFFF0);  // head is the first record
    EXPECT_EQ(parse(outside).error(), SfntFault::MalformedFont);

    // Alone, the first head with 0 units would be NoHeadTable; 512 shows that the second was read.
    Tables twice = required(head_table(0));
    twice.emplace_back("head", head_table(512));
    EXPECT_EQ(parse(sfnt(twice)).value().units_per_em, 512);

    Tables bad_last = required(head_table(512));
    bad_last.emplace_back("head", head_table(0));
    EXPECT_EQ(parse(sfnt(bad_last)).error(), SfntFault::NoHeadTable);

    Bytes bad_later_outside = sfnt(twice);
    // The second head is the fourth record, at 12 + 48 = 60, and its length lies 12 bytes in.
    set32(bad_later_outside, 12 + 16 * 3 + 12, 0x7FFFFFFF);  // the second head's length leaves the file
    EXPECT_EQ(parse(bad_later_outside).error(), SfntFault::MalformedFont);

    Tables with_private = required();
    with_private.emplace_back("zzzz", Bytes(7, 1));  // last, with one byte of padding
    const Bytes whole = sfnt(with_private);
    EXPECT_TRUE(parse(whole).has_value());
    EXPECT_TRUE(parse(truncated(whole, whole.size() - 1)).has_value()) << "only the padding is cut";
    EXPECT_EQ(parse(truncated(whole, whole.size() - 2)).error(), SfntFault::MalformedFont)
        << "a table no check reads, cut by one byte";
}

// Two faces sharing their tables, as collections lay them out: the second face's directory at 200.
Bytes two_face_collection() {
    Bytes file = collection(2, {20, 200});
    const Bytes first = sfnt(required(), 0x00010000, 20);
    file.insert(file.end(), first.begin(), first.end());
    // The first font ends before 200; were it longer, this would cut its tables.
    file.resize(200, 0);
    // Only the 12-byte header and three records, 60 bytes, are copied. Table offsets count from
    // the start of the file, so the copy points to the first face's tables, and this directory
    // becomes the last thing in the file.
    Bytes second(first.begin(), first.begin() + 12 + 16 * 3);
    file.insert(file.end(), second.begin(), second.end());
    return file;
}

TEST(SfntReader, EveryFaceOfACollectionMustLieInsideTheFile) {
    const Bytes intact = two_face_collection();
    const auto face = parse(intact);
    ASSERT_TRUE(face.has_value());
    ASSERT_EQ(face->records.size(), 6u);
    EXPECT_EQ(face->records[3].offset, face->records[0].offset) << "face 0 first, then face 1";

    Bytes second_table_outside = intact;
    // Face 1's first record has its offset field at 220; a table that starts at the file's end has
    // no byte inside it.
    set32(second_table_outside, 200 + 12 + 8, static_cast<std::uint32_t>(intact.size()));
    EXPECT_EQ(parse(second_table_outside).error(), SfntFault::MalformedFont);

    EXPECT_EQ(parse(truncated(intact, intact.size() - 1)).error(), SfntFault::MalformedFont)
        << "the second directory cut short";

    Bytes second_face_outside = intact;
    set32(second_face_outside, 16, static_cast<std::uint32_t>(intact.size() + 1));
    EXPECT_EQ(parse(second_face_outside).error(), SfntFault::MalformedFont);

    // Three entries make a header of 24 bytes, hence the base 24.
    Bytes listed_twice = collection(3, {24, 24, 24});
    listed_twice = concat(listed_twice, sfnt(required(), 0x00010000, 24));
    EXPECT_EQ(parse(listed_twice).value().records.size(), 3u) << "a face listed again is read once";

    // Faces four bytes apart: their directories overlap, which no sound collection's do.
    std::vector<std::uint32_t> overlapping{412};
    for (std::uint32_t i = 1; i < 100; ++i) overlapping.push_back(600 + 4 * i);
    Bytes overlapped = concat(collection(100, overlapping), sfnt(required(), 0x00010000, 412));
    ASSERT_LT(overlapped.size(), 600u);
    // The faces start at 412 and at 604 to 996, so each 12-byte header fits in 1020 bytes, but 100
    // directories side by side would need at least 1200. The assertion below secures that
    // shortfall.
    overlapped.resize(1020, 0);
    ASSERT_LT(overlapped.size(), 12u * 100);
    EXPECT_EQ(parse(overlapped).error(), SfntFault::MalformedFont);

    Bytes second_magic_unknown = intact;
    set32(second_magic_unknown, 200, 0x774F4646);
    EXPECT_TRUE(parse(second_magic_unknown).has_value()) << "only face 0 is parsed as a face";
}

TEST(SfntReader, CharacterMapIsUsableWhenItsHeaderAndRecordsCanBeRead) {
    // An empty list of subtables still yields a map. value() throws if the face itself failed, so
    // the cases below also show that a bad cmap does not cost the face.
    Tables no_subtables = required();
    no_subtables.emplace_back("cmap", cmap_table({}));
    EXPECT_TRUE(parse(sfnt(no_subtables)).value().character_map.has_value());

    Tables cut_records = required();
    // The 4-byte header and one 8-byte record would need 12 bytes.
    cut_records.emplace_back("cmap", truncated(cmap_table({{3, 1, cmap_format4({{'A', 1}})}}), 10));
    EXPECT_FALSE(parse(sfnt(cut_records)).value().character_map.has_value());

    Tables cut_header = required();
    cut_header.emplace_back("cmap", Bytes{0, 0, 0});
    EXPECT_FALSE(parse(sfnt(cut_header)).value().character_map.has_value());
}

// Every prefix of a valid font must parse or fail cleanly; the sanitizer build turns any overread into a
// crash.
TEST(SfntReader, EveryTruncationOfAFontGivesAResult) {
    Tables tables = required();
    // cmap goes in front so that maxp stays the last table and its end decides whether the font is
    // whole.
    tables.insert(tables.begin(), {"cmap", cmap_table({{3, 1, cmap_format4(latin_letters())}})});
    const Bytes whole = collection_of(tables);
    const std::size_t maxp_end = whole.size() - 2;  // maxp is last: 6 bytes and 2 of padding
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        const Bytes prefix = truncated(whole, size);  // the face views these bytes
        const auto face = parse(prefix);
        EXPECT_EQ(face.has_value(), size >= maxp_end) << size;
        // The face starts at 16 and its magic ends at 20. Shorter prefixes may give UnknownMagic,
        // as an empty file does, or MalformedFont, as a cut collection header does, so their fault
        // is not fixed here.
        if (size >= 20 && size < maxp_end) {
            EXPECT_EQ(face.error(), SfntFault::MalformedFont) << size;  // past the face's magic: a cut file
        }
        if (face) {
            EXPECT_EQ(face->character_map.value().glyph_for('A'), 1u);
        }
    }
}

}  // namespace
}  // namespace kernwell

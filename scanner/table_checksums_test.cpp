/*
 * Tests which table gets blamed for a bad checksum, through whole-font inspection and through
 * TableChecksums directly. The font cases build tables with full_tables, lay them out with sfnt
 * and record sums using with_checksums, and only then do the damage, because recording afterwards
 * would make the sums agree again. inspect_bytes puts the result on disk and returns the record
 * whose corruption_reason is compared. The last test skips the font layout and varies the step
 * size given to advance_to.
 */
#include "scanner/table_checksums.h"

#include <random>

#include <gtest/gtest.h>

#include "scanner/inspect.h"
#include "scanner/test_fonts.h"

namespace kernwell {
namespace {

using namespace test_fonts;

using Tables = std::vector<std::pair<std::string, Bytes>>;

// The table's bytes with a 16.16 or 16-bit version (the upper half) at its start.
Bytes with_version(Bytes table, std::uint32_t version) {
    // Overwrites the first four bytes in place, so the table must already have at least four.
    for (int i = 0; i < 4; ++i) table[i] = static_cast<std::uint8_t>(version >> (24 - 8 * i));
    return table;
}

// A healthy font with the metadata tables and a private one, every checksum recorded.
Tables full_tables() {
    // The order here becomes the directory order, which the tests on the first mismatch rely on:
    // hhea comes before zzzz, and zzzz is last.
    Tables tables = healthy_tables({name(1, u"Arial"), name(6, u"Arial-Regular")});
    tables.emplace_back("OS/2", with_version(Bytes(96, 7), 0x0004'0000));  // version 4
    tables.emplace_back("post", with_version(Bytes(32, 7), 0x0003'0000));  // version 3.0, no glyph names
    tables.emplace_back("DSIG", Bytes(8, 7));
    tables.emplace_back("zzzz", Bytes(40, 7));
    return tables;
}

FontRecord inspect_bytes(const Bytes& bytes, const std::string& file_name = "arial.ttf") {
    // The folder is removed when this returns, after inspect_font has finished with the file.
    TempDir dir;
    return inspect_font(dir.write(file_name, bytes));
}

// Flips one bit of the table and leaves its recorded checksum alone. One flipped bit changes one
// word by a power of two, so the sum is bound to differ. The modulo keeps the position inside
// short tables, which must not be empty: the default 5 is the last byte of the 6-byte maxp.
Bytes changed_in(Bytes font, std::string_view tag, std::size_t at = 5) {
    const auto [offset, length] = table_range(font, tag);
    font.at(offset + at % length) ^= 0x10;
    return font;
}

std::string damaged(std::string_view tag) {
    return "Damaged font data: the " + std::string(tag) + " table does not match its checksum";
}

TEST(TableChecksums, AnIntactFontIsHealthyAndAChangedTableIsDamagedWithTheLateFill) {
    const Bytes intact = with_checksums(sfnt(full_tables()));
    const auto healthy = inspect_bytes(intact);
    ASSERT_FALSE(healthy.corrupted) << healthy.corruption_reason.value_or("");
    EXPECT_EQ(healthy.scripts, std::vector<std::string>{"Latin"});

    // The last byte of cmap is the low byte of z's glyph, so 52 becomes 36. That is still below
    // maxp's 100 glyphs, so the map stays well formed and the checksum is what gives the change
    // away.
    const auto r =
        inspect_bytes(changed_in(intact, "cmap", table_range(intact, "cmap").second - 1));  // z's glyph
    EXPECT_TRUE(r.corrupted);
    EXPECT_EQ(r.corruption_reason, damaged("cmap"));
    // The names, the protection and the digest are still filled in for a damaged font, while the
    // scripts stay empty and the language is "Unknown".
    EXPECT_EQ(r.family_name, "Arial");
    EXPECT_EQ(r.postscript_name, "Arial-Regular");
    EXPECT_EQ(r.canonical_family, "Arial");
    EXPECT_EQ(r.protection_reason, "OS Essential System Font");
    EXPECT_TRUE(r.is_protected);
    EXPECT_TRUE(r.scripts.empty());
    EXPECT_EQ(r.primary_language, "Unknown");
    EXPECT_EQ(r.sha256.size(), 64u);
}

// A reason of nullopt means that the changed table must not get the font called damaged.
struct ChangedTableCase {
    std::string tag;
    std::optional<std::string> reason;
};

class ChangedTables : public testing::TestWithParam<ChangedTableCase> {};

TEST_P(ChangedTables, AreJudgedUnlessTheirSumsAreKnownToGoStale) {
    // In name, the flipped byte is the low byte of the storage offset: 30 becomes 14, which points
    // into the records, and the font must still pass.
    const auto r = inspect_bytes(changed_in(with_checksums(sfnt(full_tables())), GetParam().tag));
    EXPECT_EQ(r.corruption_reason, GetParam().reason);
}

// GoogleTest takes only letters, digits and underscores in a parameter name, so the slash in OS/2
// has to go.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedTables,
    testing::Values(ChangedTableCase{"hhea", damaged("hhea")}, ChangedTableCase{"maxp", damaged("maxp")},
                    ChangedTableCase{"zzzz", damaged("zzzz")}, ChangedTableCase{"head", std::nullopt},
                    ChangedTableCase{"name", std::nullopt}, ChangedTableCase{"OS/2", std::nullopt},
                    ChangedTableCase{"post", std::nullopt}, ChangedTableCase{"DSIG", std::nullopt}),
    [](const auto& info) { return info.param.tag == "OS/2" ? "OS2" : info.param.tag; });

// The record of tag, which the sfnt lays out in the order given.
std::size_t record_of(const Tables& tables, std::string_view tag) {
    // The 12-byte header is followed by 16-byte records, so zzzz, the ninth table, has its record
    // at 12 + 16 * 8 = 140. Within a record the checksum is at 4, the offset at 8 and the length
    // at 12.
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (tables[i].first == tag) return 12 + 16 * i;
    throw std::runtime_error("no such table");
}

TEST(TableChecksums, AChecksumOfZeroIsNotRecordedAndTheFirstMismatchInDirectoryOrderIsNamed) {
    const Tables tables = full_tables();
    Bytes unrecorded = changed_in(with_checksums(sfnt(tables)), "zzzz");
    // The table is still changed; clearing its checksum is what takes it out of judgement.
    set32(unrecorded, record_of(tables, "zzzz") + 4, 0);
    EXPECT_FALSE(inspect_bytes(unrecorded).corrupted);

    const Bytes both = changed_in(changed_in(with_checksums(sfnt(tables)), "zzzz"), "hhea");
    EXPECT_EQ(inspect_bytes(both).corruption_reason, damaged("hhea")) << "hhea is listed before zzzz";
}

TEST(TableChecksums, TheProductsOwnChecksComeFirst) {
    Tables tables = full_tables();
    std::erase_if(tables, [](const auto& t) { return t.first == "cmap"; });
    // Two things are wrong with this font, and the missing table must be reported ahead of hhea's
    // checksum.
    const Bytes no_cmap = changed_in(with_checksums(sfnt(tables)), "hhea");
    EXPECT_EQ(inspect_bytes(no_cmap).corruption_reason, "Missing character map (cmap) table");
}

// A last partial word summed with zeros or with the padding bytes the file has: both are sound.
TEST(TableChecksums, ALastPartialWordMatchesWithZeroOrWithTheFilesPadding) {
    Tables tables = full_tables();
    tables.emplace_back("odd ", Bytes{1, 2, 3, 4, 5});  // last: three bytes of padding follow
    const std::size_t record = record_of(tables, "odd ");
    const Bytes zero_summed = with_checksums(sfnt(tables));
    // The five bytes are padded to eight, so this is the first of the three padding bytes, right
    // after the 5.
    const std::size_t padding = zero_summed.size() - 3;
    Bytes padding_set = zero_summed;
    padding_set[padding] = 9;
    EXPECT_FALSE(inspect_bytes(padding_set).corrupted) << "summed with zero padding";

    Bytes padding_summed = padding_set;
    // The padding byte is the second of its word, hence the shift by 16. The zero-padded sum is
    // 0x01020304 + 0x05000000 = 0x06020304, and with the 9 it is 0x060B0304. The case below
    // records 0x060A0304, which matches neither.
    set32(padding_summed, record + 4, get32(zero_summed, record + 4) + (9u << 16));
    EXPECT_FALSE(inspect_bytes(padding_summed).corrupted) << "summed with the file's padding";

    Bytes neither = padding_set;
    set32(neither, record + 4, get32(zero_summed, record + 4) + (8u << 16));
    EXPECT_EQ(inspect_bytes(neither).corruption_reason, damaged("odd "));

    Bytes ends_the_file = zero_summed;
    ends_the_file.resize(padding);
    EXPECT_FALSE(inspect_bytes(ends_the_file).corrupted) << "no padding in the file: zeros";
}

// Two faces sharing the required tables, each with a table of its own.
TEST(TableChecksums, EveryFaceOfACollectionIsJudgedFaceZeroFirst) {
    const Tables first = full_tables();
    // The header with two offsets takes 20 bytes, so face 0 starts at 20. The second offset, at
    // byte 16, is filled in once face 1's place is known.
    Bytes file = collection(2, {20, 0});
    Bytes faces = sfnt(first, 0x00010000, 20);
    file.insert(file.end(), faces.begin(), faces.end());
    // Face 1: face 0's directory with its last record pointing at a table of its own at the end.
    const std::size_t face1 = file.size();
    set32(file, 16, static_cast<std::uint32_t>(face1));
    // Copies only the directory. Its offsets count from the start of the file, so the copy points
    // at the same tables as face 0.
    file.insert(file.end(), faces.begin(), faces.begin() + 12 + 16 * first.size());
    const std::size_t own = file.size();
    // The copied zzzz record keeps its length of 40, so the new table must be 40 bytes too.
    file.insert(file.end(), 40, 3);
    const std::size_t own_record = face1 + 12 + 16 * (first.size() - 1);
    std::copy_n("own ", 4, file.begin() + own_record);
    set32(file, own_record + 8, static_cast<std::uint32_t>(own));
    // Each face has a directory of its own, so the sums are recorded once for each.
    const Bytes intact = with_checksums(with_checksums(file, 20), face1);
    ASSERT_FALSE(inspect_bytes(intact, "c.ttc").corrupted);

    Bytes own_changed = intact;
    own_changed[own + 1] ^= 1;
    EXPECT_EQ(inspect_bytes(own_changed, "c.ttc").corruption_reason, damaged("own "));

    Bytes shared_changed = own_changed;
    const auto [hhea, length] = table_range(intact, "hhea", 20);
    shared_changed[hhea + 1] ^= 1;
    EXPECT_EQ(inspect_bytes(shared_changed, "c.ttc").corruption_reason, damaged("hhea")) << "face 0 first";
}

// The sums do not depend on how the caller steps through the bytes: tables at odd offsets, across chunks.
TEST(TableChecksums, StepsOfAnySizeGiveTheSameVerdict) {
    std::mt19937 random(7);
    Bytes file(200'003);
    for (auto& b : file) b = static_cast<std::uint8_t>(random());
    // The first range covers bytes 1 to 70,001 and ends in a partial word of one byte; the second
    // runs from 70,003 to the end of the file in whole words. Byte 70,002 belongs to neither.
    std::vector<TableRecord> records{{0x61616161, 0, 1, 70'001}, {0x62626262, 0, 70'003, 130'000}};
    for (auto& r : records) r.checksum = table_sum(file, r.offset, r.length);
    const auto verdict = [&](const Bytes& bytes, std::size_t step) {
        TableChecksums sums(bytes, records);
        // A step of 0 makes no calls at all and leaves the summing to first_mismatch. The last
        // step may pass an end beyond the file.
        for (std::size_t at = 0; step > 0 && at < bytes.size(); at += step) sums.advance_to(at + step);
        return sums.first_mismatch();
    };
    for (const std::size_t step : {0, 1, 3, 4096, 32768, 1 << 20}) {
        EXPECT_EQ(verdict(file, step), std::nullopt) << step;
        // These are the first and last byte of each range, and one inside the second. Byte 70,001
        // is the partial word.
        for (const std::size_t at : {1ul, 70'001ul, 70'003ul, 99'999ul, 200'002ul}) {
            Bytes changed = file;
            changed[at] ^= 0x80;
            EXPECT_EQ(verdict(changed, step), at < 70'003 ? 0x61616161u : 0x62626262u) << step << " " << at;
        }
    }
}

}  // namespace
}  // namespace kernwell

/*
 * Tests the choice and decoding of face names on naming tables built in memory by the test_fonts
 * helpers. Intact tables go through read, which keeps the records in the order listed; the cases
 * about damaged tables patch or shorten the bytes before parsing, and the last test calls the
 * decoder directly.
 */
#include "scanner/name_table.h"

#include <gtest/gtest.h>

#include "scanner/test_fonts.h"

namespace kernwell {
namespace {

using namespace test_fonts;

constexpr std::uint16_t french = 0x040C, german = 0x0407;

FaceNames read(const std::vector<NameRecord>& records) {
    const Bytes table = name_table(records);
    return read_face_names(SfntCursor(table));
}

TEST(NameTable, EnglishUsAlwaysReplacesOtherLanguagesOnlyFillAnEmptySlot) {
    EXPECT_EQ(read({name(1, u"Police", french)}).family, "Police");
    EXPECT_EQ(read({name(1, u"Police", french), name(1, u"Font")}).family, "Font");
    EXPECT_EQ(read({name(1, u"Font"), name(1, u"Police", french)}).family, "Font");
    // Of two English records the later wins; of two in other languages, as in the next line, the
    // earlier stays.
    EXPECT_EQ(read({name(1, u"First"), name(1, u"Second")}).family, "Second");
    EXPECT_EQ(read({name(1, u"Schrift", german), name(1, u"Police", french)}).family, "Schrift");
}

TEST(NameTable, FillsTheFiveSlotsByNameId) {
    const auto names = read({name(1, u"Inter Light"), name(2, u"Regular"), name(4, u"Full Name"),
                             name(6, u"Inter-Light"), name(16, u"Inter"), name(17, u"Light")});
    EXPECT_EQ(names.family, "Inter Light");
    EXPECT_EQ(names.subfamily, "Regular");
    EXPECT_EQ(names.postscript, "Inter-Light");
    EXPECT_EQ(names.typographic_family, "Inter");
    EXPECT_EQ(names.typographic_subfamily, "Light");
}

TEST(NameTable, SkipsRecordsThatAreNotUsable) {
    EXPECT_FALSE(read({name(1, u" \u3000\t ")}).family) << "blank after trimming";
    EXPECT_EQ(read({name(1, u"  Spaced Name\u00A0")}).family, "Spaced Name");
    // The numbers after the text are language, platform and encoding.
    EXPECT_FALSE(read({name(1, u"Mac", 0, 1, 0)}).family) << "Macintosh platform";
    EXPECT_FALSE(read({name(1, u"Wide", 0x0409, 3, 10)}).family) << "Windows encoding 10";
    EXPECT_EQ(read({name(1, u"Symbolic", 0x0409, 3, 0)}).family, "Symbolic");
    EXPECT_EQ(read({name(1, u"Uni", 0, 0, 3)}).family, "Uni");
    // The lone high surrogate makes the English record undecodable, so the French one finds the
    // slot still empty.
    EXPECT_EQ(read({name(1, u"Bad\xD800", 0x0409), name(1, u"Good", french)}).family, "Good");
    // A blank English record neither replaces nor blocks the slot.
    EXPECT_EQ(read({name(1, u"Police", french), name(1, u"   ")}).family, "Police");
}

TEST(NameTable, SkipsARecordWhoseTextLeavesTheStorage) {
    Bytes table = name_table({name(1, u"Outside"), name(1, u"Inside", french)});
    // 0x7FF0 is 32752, far past the end of this small table.
    set16(table, 6 + 10, 0x7FF0);  // the first record's text offset
    EXPECT_EQ(read_face_names(SfntCursor(table)).family, "Inside");

    Bytes cut = name_table({name(1, u"Whole", french), name(1, u"Cut")});
    // The last text now ends past the table; left whole, the English record would have replaced
    // the French one.
    cut.resize(cut.size() - 2);
    EXPECT_EQ(read_face_names(SfntCursor(cut)).family, "Whole");
}

TEST(NameTable, ReadsWhatFitsOfACutRecordArray) {
    Bytes table = name_table({name(1, u"Kept", french), name(2, u"Lost")});
    // 500 records would need 6 + 500 * 12 = 6006 bytes, so the loop stops early and keeps what it
    // has.
    set16(table, 2, 500);  // more records than the table holds
    const auto names = read_face_names(SfntCursor(table));
    EXPECT_EQ(names.family, "Kept");
    EXPECT_FALSE(read_face_names(SfntCursor(Bytes{0, 0, 0})).family);
}

TEST(NameTable, DecodesUtf16BigEndian) {
    const auto decode = [](std::u16string_view text) { return utf16be_to_utf8(utf16be(text)); };
    EXPECT_EQ(decode(u"Caf\u00E9 \u4E2D"), "Café 中");
    EXPECT_EQ(decode(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // In turn: a high surrogate at the end, a low one with none before it, a high one followed by
    // a plain letter.
    EXPECT_FALSE(decode(u"\xD83D"));
    EXPECT_FALSE(decode(u"\xDE00x"));
    EXPECT_FALSE(decode(u"\xD83Dx"));
    EXPECT_FALSE(utf16be_to_utf8(Bytes{0, 'A', 0})) << "an odd number of bytes";
    EXPECT_EQ(utf16be_to_utf8(Bytes{}), "");
}

}  // namespace
}  // namespace kernwell

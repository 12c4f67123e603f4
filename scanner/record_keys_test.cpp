/*
 * Checks the derived keys in two ways: against texts written out by hand, and by comparing a
 * sliced build with a single pass over the same records. The font() helper fills in just the
 * fields that the keys are made from, so a test controls its input fully.
 */
#include "scanner/record_keys.h"

#include <gtest/gtest.h>

namespace kernwell {
namespace {

FontRecord font(std::string file, std::string family, std::string subfamily, std::string postscript) {
    FontRecord r;
    r.file_name = std::move(file);
    r.family_name = std::move(family);
    r.canonical_family = r.family_name;
    r.subfamily_name = std::move(subfamily);
    r.postscript_name = std::move(postscript);
    // The same digest for each font, so content hashes agree while the name hashes can still
    // differ.
    r.sha256 = std::string(64, 'a');
    r.primary_language = "Latin";
    return r;
}

TEST(RecordKeys, TextsAreLowerCasedAndNameKeysTrimmed) {
    FontRecord broken = font("Broken.TTF", "Broken", "Regular", "Broken-Regular");
    // The names stay filled in, so the empty name key expected below comes from the flag and not
    // from missing names.
    broken.corrupted = true;
    const std::vector<FontRecord> records = {
        font("Font.TTF", "ÉCOLE Sans", "Bold", " École-Bold\t"),
        font("b.otf", "  Ελληνικά ", " Italic ", ""),
        font("c.ttc", "", "", ""),
        broken,
    };
    const RecordKeys keys = RecordKeys::of(records);
    EXPECT_EQ(keys.family(0), "école sans");
    EXPECT_EQ(keys.file(0), "font.ttf");
    EXPECT_EQ(keys.name(0), "ps:école-bold");
    // The empty PostScript name sends this record to the family and subfamily form.
    EXPECT_EQ(keys.name(1), "fam:ελληνικά::italic");
    EXPECT_EQ(keys.name(2), "");
    // A corrupted record takes part in no grouping or count: it has no name key and no hashes.
    EXPECT_EQ(keys.name(3), "");
    EXPECT_EQ(keys.file(3), "broken.ttf");
    EXPECT_EQ(keys.hashes(3).content, 0u);
    EXPECT_EQ(keys.hashes(3).family, 0u);
    EXPECT_EQ(keys.hashes(0).content, keys.hashes(1).content);  // the same digest text
    EXPECT_NE(keys.hashes(0).name, keys.hashes(1).name);
}

// Slices added by different threads in any order give the same keys as one pass over the list.
TEST(RecordKeys, SlicesAddedOutOfOrderMatchOnePass) {
    std::vector<FontRecord> records;
    for (int i = 0; i < 11; ++i)
        records.push_back(font("File" + std::to_string(i) + ".OTF", "Family " + std::to_string(i % 4),
                               i % 2 ? "Bold" : "Regular", i % 3 ? "" : "PS-" + std::to_string(i)));
    const RecordKeys whole = RecordKeys::of(records);
    RecordKeys sliced(records.size(), 4);  // slices of 4, 4 and 3
    // The short slice goes first: begin 8 stops at min(11, 12) = 11. Within a slice the order
    // stays ascending, as add() requires.
    for (const std::size_t begin : {8u, 0u, 4u})
        for (std::size_t i = begin; i < std::min(records.size(), begin + 4); ++i) sliced.add(i, records[i]);
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sliced.family(i), whole.family(i));
        EXPECT_EQ(sliced.file(i), whole.file(i));
        EXPECT_EQ(sliced.name(i), whole.name(i));
        EXPECT_EQ(sliced.hashes(i).name, whole.hashes(i).name);
        EXPECT_EQ(sliced.hashes(i).family, whole.hashes(i).family);
    }
    // Record 3 has a PostScript name because 3 % 3 is 0. Record 4 has none, so its key is built
    // from family 4 % 4 = 0 and the even index's "Regular".
    EXPECT_EQ(sliced.name(3), "ps:ps-3");
    EXPECT_EQ(sliced.name(4), "fam:family 0::regular");
}

}  // namespace
}  // namespace kernwell

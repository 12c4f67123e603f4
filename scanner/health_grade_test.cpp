/*
 * Checks the grade drawn from a corruption reason and the choice of an intact copy, on records
 * built in memory without font files. The helpers make a healthy record and turn it into a
 * corrupted one. The second test then grades a single list whose records match, or nearly match,
 * each other's names.
 */
#include "scanner/health_grade.h"

#include <gtest/gtest.h>

namespace kernwell {
namespace {

FontRecord healthy(std::string path, std::string family, std::string subfamily, std::string postscript) {
    FontRecord r;
    r.path = std::move(path);
    r.family_name = std::move(family);
    r.canonical_family = r.family_name;
    r.subfamily_name = std::move(subfamily);
    r.postscript_name = std::move(postscript);
    r.primary_language = "Latin";
    return r;
}

FontRecord broken(FontRecord r, std::string reason) {
    r.corrupted = true;
    r.corruption_reason = std::move(reason);
    r.primary_language = "Unknown";
    return r;
}

// An early failure: the stem as family, no subfamily, no PostScript name.
FontRecord early(std::string path, std::string stem, std::string reason) {
    // Both empty names make has_table_names false, so the record asks for no copy.
    return broken(healthy(std::move(path), std::move(stem), "", ""), std::move(reason));
}

TEST(HealthGrade, AChecksumMismatchIsDamagedEveryOtherFaultUnusable) {
    // Only the first reason starts with the damaged prefix; the broken glyf table is unusable
    // although the damaged case concerns glyf too.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Damaged font data: the glyf table does not match its checksum", "damaged"},
        {"Corrupted font tables: MalformedFont", "unusable"},
        {"Broken glyf table: glyph 46 runs past its end", "unusable"},
        {"Missing character map (cmap) table", "unusable"},
        {"Invalid head metrics (unitsPerEm = 0)", "unusable"},
        {"Empty or truncated font file (< 12 bytes)", "unusable"},
        {"Unreadable file: Permission denied (os error 13)", "unusable"},
        {"Invalid SFNT/OpenType binary signature", "unusable"},
    };
    for (const auto& [reason, grade] : cases)
        EXPECT_EQ(health_grade_of(broken(healthy("/a", "A", "Regular", "A"), reason)), grade) << reason;
    EXPECT_EQ(health_grade_of(healthy("/a", "A", "Regular", "A")), std::nullopt);
}

TEST(HealthGrade, AnIntactCopyIsAHealthyRecordWithTheSameNames) {
    const std::string damaged = "Damaged font data: the cmap table does not match its checksum";
    // The checks below use positions in this list, so a record added in the middle shifts them.
    std::vector<FontRecord> records{
        broken(healthy("/bad/ps.ttf", "Other Name", "Bold", "Sans-Bold"), damaged),
        healthy("/ok/.hidden-ps.ttf", "Sans", "Bold", " sans-bold "),
        healthy("/ok/ps.ttf", "Sans", "Bold", "SANS-BOLD"),
        broken(healthy("/bad/family.ttf", " Serif ", "Italic", ""), "Broken loca table: offsets decrease"),
        healthy("/ok/family.ttf", "serif", "ITALIC", "Serif-Italic"),
        broken(healthy("/bad/alone.ttf", "Mono", "Regular", "Mono-Regular"), damaged),
        healthy("/ok/mono-bold.ttf", "Mono", "Bold", "Mono-Bold"),
        broken(healthy("/bad/twin.ttf", "Mono", "Regular", "Mono-Regular"), damaged),
        // A cut file carries its stem only, which must not meet a family of that name.
        early("/bad/Serif.ttf", "Serif", "Corrupted font tables: MalformedFont"),
        healthy("/ok/serif-plain.ttf", "Serif", "", ""),
    };
    // The hidden match stands first in the list, so simply taking the first match would give the
    // wrong path.
    records[1].hidden_from_apps = true;
    grade_corrupted(records);
    EXPECT_EQ(records[0].intact_copy, "/ok/ps.ttf") << "a copy applications see before a hidden one";
    EXPECT_EQ(records[0].health_grade, "damaged");
    // With no PostScript name, record 3 wants only "fam:serif::italic", which record 4 supplies.
    EXPECT_EQ(records[3].intact_copy, "/ok/family.ttf") << "family and subfamily, trimmed and lower-cased";
    EXPECT_EQ(records[3].health_grade, "unusable");
    // Record 6 is Bold, and record 7 has both wanted keys but is never offered because it is
    // corrupted.
    EXPECT_EQ(records[5].intact_copy, std::nullopt) << "another style, and a corrupted twin, do not count";
    // Record 9 has the same family and an empty subfamily, so only the has_table_names test keeps
    // the two apart.
    EXPECT_EQ(records[8].intact_copy, std::nullopt);
    EXPECT_EQ(records[8].health_grade, "unusable");
    for (const std::size_t ok : {1, 2, 4, 6, 9}) {
        EXPECT_EQ(records[ok].health_grade, std::nullopt);
        EXPECT_EQ(records[ok].intact_copy, std::nullopt);
    }
}

}  // namespace
}  // namespace kernwell

/*
 * Checks grouping, the choice of master, hard-link marks and the report breakdowns on records
 * built in memory. The helpers make a plain record and wrap it to add protection or corruption,
 * and each test changes the few fields its case turns on. Grouping tests look at both the returned
 * groups and the records passed in, because the records are marked in place while the group items
 * are separate copies. The breakdown tests hand their records straight to the tally, without
 * grouping them first.
 */
#include "scanner/duplicates.h"

#include <gtest/gtest.h>

namespace kernwell {
namespace {

// Size, time and language are the same for each record made here, so two of them tie fully as
// master candidates until a test changes a field.
FontRecord font(std::string path, std::string sha, std::string postscript = "", std::string family = "Family",
                std::string subfamily = "Regular") {
    FontRecord r;
    r.path = std::move(path);
    r.sha256 = std::move(sha);
    r.postscript_name = std::move(postscript);
    r.family_name = std::move(family);
    // Read from the field because the parameter has already been moved from. The family breakdown
    // uses this canonical name, so a test that later changes family_name alone does not change the
    // breakdown label.
    r.canonical_family = r.family_name;
    r.subfamily_name = std::move(subfamily);
    r.size_bytes = 100;
    r.modified_epoch = 1000;
    r.primary_language = "Latin";
    return r;
}

// Takes and returns the record by value, so the wrappers can be nested, as in
// corrupted(protected_font(font(...))).
FontRecord protected_font(FontRecord r) {
    r.is_protected = true;
    r.protection_reason = "macOS SIP Core System Font";
    return r;
}

// Digest and names are kept, so when such records stay ungrouped it is the corrupted flag that
// kept them out and not a missing key.
FontRecord corrupted(FontRecord r) {
    r.corrupted = true;
    r.corruption_reason = "Empty or truncated font file (< 12 bytes)";
    r.primary_language = "Unknown";
    return r;
}

std::vector<std::string> paths(const DuplicateGroup& g) {
    std::vector<std::string> out;
    for (const auto& r : g.items) out.push_back(r.path);
    return out;
}

TEST(Duplicates, AProtectedCopyIsMasterAndNeverExtra) {
    auto user = font("/u/a.ttf", "aa");
    // The newer time would make the user's copy the master if protection were not compared first;
    // the sizes are equal.
    user.modified_epoch = 9999;
    std::vector<FontRecord> records{user, protected_font(font("/System/Library/Fonts/a.ttf", "aa"))};
    const auto groups = group_duplicates(records);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].group_id, "dup_sha_1");
    EXPECT_EQ(groups[0].reason, "Exact File Duplicate (SHA-256 Match)");
    EXPECT_EQ(groups[0].master_path, "/System/Library/Fonts/a.ttf");
    EXPECT_EQ(groups[0].display_name, "Family (Regular)");
    // The marks are checked in the caller's own records, which grouping changes in place.
    EXPECT_TRUE(records[0].is_duplicate_extra);
    EXPECT_FALSE(records[1].is_duplicate_extra);
    for (const auto& r : records) {
        EXPECT_EQ(r.duplicate_group_id, "dup_sha_1");
        EXPECT_EQ(r.duplicate_reason, "Exact File Duplicate (SHA-256 Match)");
    }
    EXPECT_TRUE(groups[0].items[0].is_duplicate_extra) << "items are copied after marking";
}

struct MasterCase {
    std::string name;
    std::vector<std::tuple<bool, std::uint64_t, std::uint64_t>> members;  // protected, size, modified
    // The expected winner, as an index into the members above.
    std::size_t master;
};

class Master : public testing::TestWithParam<MasterCase> {};

TEST_P(Master, IsPickedByProtectionSizeThenTime) {
    std::vector<FontRecord> records;
    std::vector<std::size_t> members;
    for (const auto& [is_protected, size, modified] : GetParam().members) {
        auto r = font("/p" + std::to_string(records.size()), "x");
        r.is_protected = is_protected;
        r.size_bytes = size;
        r.modified_epoch = modified;
        // Taken before the push, so it is the index the record is about to get; members therefore
        // become 0, 1, 2 and so on.
        members.push_back(records.size());
        records.push_back(r);
    }
    // Calls the choice directly, without grouping, so digests and names play no part here.
    EXPECT_EQ(pick_master(records, members), GetParam().master);
}

// In the case with three members, the protected record of size 1 holds against the unprotected one
// of size 99, then loses to the protected one of size 2 although that one is older, which gives
// index 2. The full tie gives 0 because an equal candidate does not replace the current best.
INSTANTIATE_TEST_SUITE_P(
    Cases, Master,
    testing::Values(
        MasterCase{"LaterWins", {{false, 10, 1}, {false, 10, 2}}, 1},
        MasterCase{"FullTieFirstWins", {{false, 10, 5}, {false, 10, 5}}, 0},
        MasterCase{"LargerWins", {{false, 10, 9}, {false, 11, 1}}, 1},
        MasterCase{"ProtectedBeatsLarger", {{false, 99, 9}, {true, 1, 1}}, 1},
        MasterCase{"UnprotectedNeverReplacesProtected", {{true, 1, 1}, {false, 99, 99}, {true, 2, 0}}, 2},
        MasterCase{"SmallerLosesDespiteTime", {{false, 10, 1}, {false, 9, 99}}, 0}),
    [](const auto& info) { return info.param.name; });

// Fontconfig skips dot-named files and dot-folders: such a copy is kept only when every copy is hidden,
// whatever its protection, size or time; among the visible copies the usual rules decide.
TEST(Duplicates, AVisibleCopyIsKeptBeforeAHiddenOne) {
    struct Member {
        bool hidden, is_protected;
        std::uint64_t size, modified;
    };
    // Each case pairs its members with the expected master's index. In the third, member 1
    // replaces the hidden member 0 because it is visible, and member 2 then replaces member 1
    // because it is protected, though it is smaller. In the last two all copies are hidden, so
    // protection decides first, and on a full tie the first one stays.
    const std::vector<std::pair<std::vector<Member>, std::size_t>> cases{
        {{{true, true, 10, 9}, {false, false, 10, 1}}, 1},
        {{{false, false, 5, 1}, {true, true, 99, 99}}, 0},
        {{{true, true, 10, 1}, {false, false, 10, 1}, {false, true, 1, 1}}, 2},
        {{{true, false, 10, 1}, {true, true, 10, 1}}, 1},
        {{{true, false, 10, 1}, {true, false, 10, 1}}, 0},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        std::vector<FontRecord> records;
        for (const auto& m : cases[c].first) {
            // All members share the digest "x" and so fall into one content group. Their paths
            // differ, which lets the master be recognised by path below.
            auto r = m.is_protected ? protected_font(font("/p" + std::to_string(records.size()), "x"))
                                    : font("/p" + std::to_string(records.size()), "x");
            r.hidden_from_apps = m.hidden;
            r.size_bytes = m.size;
            r.modified_epoch = m.modified;
            records.push_back(r);
        }
        const auto groups = group_duplicates(records);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].master_path, records[cases[c].second].path) << "case " << c;
        // A protected copy that loses is still no extra, as in the first case, where the hidden
        // member 0 is protected.
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i].is_duplicate_extra, i != cases[c].second && !records[i].is_protected)
                << "case " << c << " member " << i;
    }
}

// Hard links are one file: each of its names in a group points at the first, the first at the second; a copy
// with its own inode, and a record whose identity is unknown, point nowhere.
TEST(Duplicates, NamesOfOneFileListEachOther) {
    std::vector<FontRecord> records;
    // Each tuple is device, inode and link count. Records 0, 2 and 4 are the same file; record 3
    // has the same inode on another device, record 1 has a single link, and records 5 and 6 have
    // two links but no known inode.
    const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> ids{
        {1, 7, 3}, {1, 8, 1}, {1, 7, 3}, {2, 7, 2}, {1, 7, 3}, {0, 0, 2}, {0, 0, 2}};
    for (const auto& [device, inode, links] : ids) {
        // One digest for all seven puts them in a single group, so the identities alone decide who
        // points where.
        auto r = font("/f" + std::to_string(records.size()), "same");
        r.device = device;
        r.inode = inode;
        r.link_count = links;
        records.push_back(r);
    }
    const auto groups = group_duplicates(records);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(records[0].same_file_as, "/f2");
    EXPECT_EQ(records[2].same_file_as, "/f0");
    EXPECT_EQ(records[4].same_file_as, "/f0");
    for (const std::size_t alone : {1, 3, 5, 6})
        EXPECT_EQ(records[alone].same_file_as, std::nullopt) << alone;
    // All seven records are members, so item 2 is the copy of record 2.
    EXPECT_EQ(groups[0].items[2].same_file_as, records[2].same_file_as) << "items are copied after marking";
}

TEST(Duplicates, ThreeProtectedCopiesHaveNoExtras) {
    // The three tie fully, so "/a" is the master; the other two are spared by their protection.
    // The group itself is still formed.
    std::vector<FontRecord> records{protected_font(font("/a", "s")), protected_font(font("/b", "s")),
                                    protected_font(font("/c", "s"))};
    ASSERT_EQ(group_duplicates(records).size(), 1u);
    for (const auto& r : records) EXPECT_FALSE(r.is_duplicate_extra);
}

TEST(Duplicates, CorruptedAndUnreadableRecordsAreNotGrouped) {
    // The corrupted pair shares both a digest and a PostScript name, so either pass would join it
    // if the flag were ignored. The records "/c" and "/d" share the empty digest, which must not
    // count as equal content.
    std::vector<FontRecord> records{corrupted(font("/a", "s", "PS")), corrupted(font("/b", "s", "PS")),
                                    font("/c", ""), font("/d", "", "", "")};
    records[2].postscript_name = "Other";
    EXPECT_TRUE(group_duplicates(records).empty());
    for (const auto& r : records) EXPECT_FALSE(r.duplicate_group_id);
}

TEST(Duplicates, ContentGroupsComeFirstAndTakeTheirMembersOutOfNameGrouping) {
    // Records 1 to 4 have the same PostScript name apart from letter case and outer spaces, but 1
    // and 2 also share a digest. The content pass takes those two, which leaves 3 and 4 for the
    // name group. Records 7 and 8 have no PostScript name and meet through family and style.
    std::vector<FontRecord> records{font("/1", "ff", "ArialMT"),
                                    font("/2", "ff", "ArialMT"),
                                    font("/3", "11", " arialmt "),
                                    font("/4", "22", "ARIALMT"),
                                    font("/5", "aa"),
                                    font("/6", "aa"),
                                    font("/7", "33", "", "Foo", "Regular"),
                                    font("/8", "44", "", "foo", "regular "),
                                    font("/9", "55", "", "Foo", "Bold")};
    const auto groups = group_duplicates(records);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].group_id, "dup_sha_1");  // key "aa" sorts before "ff"
    EXPECT_EQ(paths(groups[0]), (std::vector<std::string>{"/5", "/6"}));
    EXPECT_EQ(groups[1].group_id, "dup_sha_2");
    EXPECT_EQ(paths(groups[1]), (std::vector<std::string>{"/1", "/2"}));
    EXPECT_EQ(groups[2].group_id, "dup_name_3");  // "fam:foo::regular" sorts before "ps:arialmt"
    EXPECT_EQ(paths(groups[2]), (std::vector<std::string>{"/7", "/8"}));
    EXPECT_EQ(groups[2].reason, "Name Conflict (Same PostScript / Style Name)");
    EXPECT_EQ(groups[3].group_id, "dup_name_4");
    EXPECT_EQ(paths(groups[3]), (std::vector<std::string>{"/3", "/4"}));
    EXPECT_EQ(records[3].duplicate_reason, "Name Conflict (Same PostScript / Style Name)");
    // The first record belongs to the second group, since groups are numbered by key order and not
    // by the order of the records.
    EXPECT_EQ(records[0].duplicate_group_id, "dup_sha_2");
    // The last record shares its family with 7 and 8, but its style Bold gives it a different key.
    EXPECT_FALSE(records[8].duplicate_group_id);
}

// White space at either end is any Unicode White_Space: tabs, line ends, no-break and ideographic spaces;
// inside a name it counts.
TEST(Duplicates, NameKeysIgnoreUnicodeWhiteSpaceAtBothEnds) {
    std::vector<FontRecord> records{font("/1", "1", "ArialMT"),
                                    font("/2", "2", "\tArialMT\xC2\xA0"),
                                    font("/3", "3",
                                         "\xE3\x80\x80"
                                         "arialmt\r\n"),
                                    font("/4", "4", "Arial MT"),
                                    font("/5", "5", "",
                                         "\xC2\xA0"
                                         "Foo",
                                         "Bold\t"),
                                    font("/6", "6", "", "foo", "bold"),
                                    font("/7", "7", "\xC2\xA0 \t")};
    // The last record's PostScript name is nothing but white space, so family and style form its
    // key; these values make it meet "/5" and "/6".
    records[6].family_name = "Foo";
    records[6].subfamily_name = "Bold";
    const auto groups = group_duplicates(records);
    // The record "/4" stays out of both groups because its space lies inside the name.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(paths(groups[0]),
              (std::vector<std::string>{"/5", "/6", "/7"}));  // a blank PostScript name is none
    EXPECT_EQ(paths(groups[1]), (std::vector<std::string>{"/1", "/2", "/3"}));
}

TEST(Breakdowns, CountAndOrderTheRecords) {
    auto a = font("/a", "1", "", "Zeta");
    auto b = font("/b", "2", "", "Alpha");
    b.primary_language = "Cyrillic";
    auto c = protected_font(font("/c", "3", "", "Alpha"));
    auto d = protected_font(font("/d", "4", "", "Alpha"));
    // Both protected and corrupted: it counts towards the protected and corrupted totals, but not
    // as extractable, and its family "Broken" must not show up in the breakdown.
    auto e = corrupted(protected_font(font("/e", "5", "", "Broken")));
    auto f = font("/f", "6", "", "Zeta");
    // Set by hand because no grouping runs in this test.
    f.is_duplicate_extra = true;
    auto g = font("/g", "7", "", "Beta");
    g.primary_language = "Cyrillic";
    std::vector<FontRecord> records{a, b, c, d, e, f, g};
    ScanReport report;
    // Only the number of groups is read, so two empty ones are enough.
    report.duplicate_groups.resize(2);
    build_breakdowns(records, report);
    EXPECT_EQ(report.total_fonts, 7u);
    EXPECT_EQ(report.protected_count, 3u);
    // These are a, b, f and g, the records that are neither protected nor corrupted.
    EXPECT_EQ(report.extractable_count, 4u);
    EXPECT_EQ(report.duplicate_extra_count, 1u);
    EXPECT_EQ(report.duplicate_groups_count, 2u);
    EXPECT_EQ(report.corrupted_count, 1u);
    ASSERT_EQ(report.corrupted_fonts.size(), 1u);
    EXPECT_EQ(report.corrupted_fonts[0].path, "/e");

    std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>> languages, families;
    for (const auto& l : report.language_breakdown)
        languages.emplace_back(l.language, l.count, l.non_protected_count);
    for (const auto& f : report.family_breakdown)
        families.emplace_back(f.family, f.count, f.non_protected_count);
    // Latin counts a, c, d and f, of which c and d are protected. Cyrillic counts b and g, so the
    // two languages tie on unprotected fonts and the total decides.
    EXPECT_EQ(languages, (decltype(languages){{"Latin", 4, 2}, {"Cyrillic", 2, 2}}));
    // Zeta (2 unprotected) before Alpha (3 fonts, 1 unprotected); Beta and Alpha tie on unprotected, Alpha is
    // larger.
    EXPECT_EQ(families, (decltype(families){{"Zeta", 2, 2}, {"Alpha", 3, 1}, {"Beta", 1, 1}}));
}

TEST(Breakdowns, EqualCountsFollowByteOrder) {
    // Each label occurs once, so all counts tie and the label alone decides. Upper case comes
    // first in byte order: "B" is 0x42, "a" is 0x61 and "b" is 0x62, whereas an order that ignored
    // case would start with "a".
    std::vector<FontRecord> records{font("/a", "1", "", "b"), font("/b", "2", "", "B"),
                                    font("/c", "3", "", "a")};
    records[0].primary_language = "Latin";
    records[1].primary_language = "Cyrillic";
    records[2].primary_language = "Greek";
    ScanReport report;
    build_breakdowns(records, report);
    ASSERT_EQ(report.language_breakdown.size(), 3u);
    EXPECT_EQ(report.language_breakdown[0].language, "Cyrillic");
    EXPECT_EQ(report.language_breakdown[1].language, "Greek");
    EXPECT_EQ(report.language_breakdown[2].language, "Latin");
    ASSERT_EQ(report.family_breakdown.size(), 3u);
    EXPECT_EQ(report.family_breakdown[0].family, "B");
    EXPECT_EQ(report.family_breakdown[1].family, "a");
    EXPECT_EQ(report.family_breakdown[2].family, "b");
}

// Labels that share their first eight bytes or more, a proper prefix, a NUL and bytes above 0x7F: the order
// is the byte order of the whole label, for breakdown entries and for the keys of name groups alike.
const std::vector<std::string> long_labels_in_byte_order = {"Noto",
                                                            "Noto Sans",
                                                            std::string("Noto Sans\0", 10),
                                                            "Noto Sans Arabic",
                                                            "Noto Sans Mono",
                                                            "Noto Sans Mono Bold",
                                                            "Noto Sans\xC3\xA9",
                                                            "Noto Serif"};

TEST(Breakdowns, LabelsSharingLongPrefixesFollowByteOrder) {
    std::vector<FontRecord> records;
    // Fed in reverse, so a result left in order of first appearance would be the exact opposite of
    // the expected one.
    for (auto it = long_labels_in_byte_order.rbegin(); it != long_labels_in_byte_order.rend(); ++it) {
        records.push_back(
            font("/" + std::to_string(records.size()), std::to_string(records.size()), "", *it));
        // Using the label as the language too puts both breakdowns through the same comparison;
        // each count is 1, so all entries form one run of ties.
        records.back().primary_language = *it;
    }
    ScanReport report;
    build_breakdowns(records, report);
    std::vector<std::string> languages, families;
    for (const auto& l : report.language_breakdown) languages.push_back(l.language);
    for (const auto& f : report.family_breakdown) families.push_back(f.family);
    EXPECT_EQ(languages, long_labels_in_byte_order);
    EXPECT_EQ(families, long_labels_in_byte_order);
}

TEST(Duplicates, NameGroupsFollowTheByteOrderOfLongKeys) {
    // Each label is given to two records with different digests, so the content pass finds nothing
    // and the name pass makes one group per label. With no content groups before them, the numbers
    // start at 1.
    std::vector<FontRecord> records;
    for (auto it = long_labels_in_byte_order.rbegin(); it != long_labels_in_byte_order.rend(); ++it)
        for (int copy = 0; copy < 2; ++copy)
            records.push_back(
                font("/" + std::to_string(records.size()), std::to_string(records.size()), *it));
    const auto groups = group_duplicates(records);
    // The count also shows that "Noto Sans" and the same text followed by a NUL stay separate
    // keys, so the key's full length matters.
    ASSERT_EQ(groups.size(), long_labels_in_byte_order.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(groups[g].group_id, "dup_name_" + std::to_string(g + 1));
        // The item holds the record's own spelling of the name, so it can be compared with the
        // label as written.
        EXPECT_EQ(groups[g].items.front().postscript_name, long_labels_in_byte_order[g]) << g;
        EXPECT_EQ(groups[g].items.size(), 2u);
    }
}

}  // namespace
}  // namespace kernwell

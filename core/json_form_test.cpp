/*
 * Compares the JSON text of records with literals and checks that the separate ways of producing
 * it agree. Small records are held against exact text, so a renamed, missing or moved key fails
 * here. Larger ones are held against compact_json(to_json(...)), against their records encoded one
 * by one, and against the pieces that encode_to hands on.
 */
#include "core/json_form.h"

#include <gtest/gtest.h>

#include "core/text.h"

namespace kernwell {
namespace {

TEST(JsonForm, EscapesOnlyWhatJsonRequires) {
    FontRecord r;
    // The slash and the two bytes C3 A9 must come through as they are. 0x01 and 0x1F have no short
    // escape and so take the six-character form, unlike the tab and the newline.
    r.path = "/f/a\"b\\c\td\xC3\xA9/\x01\x1f\n";
    const std::string json = encode(r);
    // The middle literal is not raw, because C3 and A9 must be real bytes there; in the raw ones
    // around it the backslashes are part of the expected text.
    EXPECT_NE(json.find(R"("path":"/f/a\"b\\c\td)"
                        "\xC3\xA9"
                        R"(/\u0001\u001f\n")"),
              std::string::npos)
        << json;
}

TEST(JsonForm, InvalidUtf8BecomesReplacementCharacter) {
    FontRecord r;
    // 0xFF can begin no UTF-8 sequence, so this one byte becomes the three bytes EF BF BD and the
    // text after it is kept.
    r.file_name =
        "bad\xFF"
        "name";
    EXPECT_NE(encode(r).find("\"file_name\":\"bad\xEF\xBF\xBDname\""), std::string::npos);
}

TEST(JsonForm, HealthyRecordWritesEveryKeyInOrderWithNulls) {
    FontRecord r;
    r.path = "/x.ttf";
    r.file_name = "x.ttf";
    r.extension = "ttf";
    r.size_bytes = 10;
    r.modified_epoch = 20;
    r.scripts = {"Latin"};
    r.primary_language = "Latin";
    // The whole text is compared, so writing device, inode or hidden_from_apps would fail here.
    // Unset optionals appear as null instead of being left out, and is_protected goes by the key
    // "protected".
    EXPECT_EQ(
        encode(r),
        R"({"path":"/x.ttf","file_name":"x.ttf","extension":"ttf","size_bytes":10,"modified_epoch":20,)"
        R"("sha256":"","family_name":"","canonical_family":"","subfamily_name":"","postscript_name":"",)"
        R"("protected":false,"protection_reason":null,"corrupted":false,"corruption_reason":null,)"
        R"("scripts":["Latin"],"primary_language":"Latin","duplicate_group_id":null,"is_duplicate_extra":false,)"
        R"("duplicate_reason":null,"health_grade":null,"intact_copy":null,"link_count":0,"same_file_as":null,)"
        R"("app_visibility":"unknown"})");
}

TEST(JsonForm, EmptyReportHasZeroCountsAndEmptyLists) {
    ScanReport report;
    report.scope = "custom";
    report.duration_ms = 1234;
    // The closing brace right after corrupted_fonts shows that the two lists of places stay out of
    // the text.
    EXPECT_EQ(
        encode(report),
        R"({"scope":"custom","scanned_dirs":[],"duration_ms":1234,"total_fonts":0,"protected_count":0,)"
        R"("extractable_count":0,"duplicate_groups_count":0,"duplicate_extra_count":0,"corrupted_count":0,)"
        R"("language_breakdown":[],"family_breakdown":[],"hidden_count":0,"fontconfig_only_count":0,)"
        R"("fontconfig_only_folders":[],"fonts":[],"duplicate_groups":[],"corrupted_fonts":[]})");
}

TEST(JsonForm, DefaultsWithoutSnapshotEndWithOsName) {
    AppDefaults d;
    d.os_name = "linux";
    const std::string json = encode(d);
    // The brace at the end of the pattern makes os_name the last key.
    EXPECT_NE(json.find(R"("latest_snapshot":null,"os_name":"linux"})"), std::string::npos) << json;
}

TEST(JsonForm, OperationResultAndSnapshotKeyOrder) {
    OperationResult result;
    result.action = "undo";
    result.snapshot_id = "snap_1_extract";
    result.notes = {"n"};
    // changed_folders is a field of the record but has no key: the text ends with notes.
    EXPECT_EQ(
        encode(result),
        R"({"success":true,"action":"undo","processed_count":0,"skipped_protected_count":0,)"
        R"("copied_fallback_count":0,"failed_count":0,"destination_dir":"","snapshot_id":"snap_1_extract","notes":["n"]})");
    AppDefaults d;
    d.latest_snapshot =
        RollbackSnapshot{"id", "label", "2024-01-02T03:04:05+01:00", "/d", {{"/a", "/b", true}}};
    EXPECT_NE(encode(d).find(
                  R"("latest_snapshot":{"id":"id","action_label":"label","created_at":)"
                  R"("2024-01-02T03:04:05+01:00","destination_dir":"/d","entries":[{"original_path":"/a",)"
                  R"("moved_to_path":"/b","was_copy":true}]})"),
              std::string::npos);
}

}  // namespace
}  // namespace kernwell

namespace kernwell {
namespace {

// encode and to_json must name the same keys in the same order, so a field added to just one of
// them fails this comparison.
TEST(JsonForm, OnePassTextEqualsTheTreeForm) {
    ScanReport report;
    report.scope = "system";
    report.scanned_dirs = {"/usr/share/fonts", "/h\xC3\xA9/\"q\"\\"};
    FontRecord font;
    // JSON demands an escape for 0x1B but none for 0x7F, so the two forms must agree on both.
    font.path = "/a/\x7f\x1b.ttf";
    font.is_protected = true;
    font.protection_reason = "Linux Distribution System Font";
    font.scripts = {"Latin", "Greek"};
    font.duplicate_group_id = "dup_sha_1";
    report.fonts = {font, font};
    // The five values leave served_path at its default, so the group is compared with that
    // optional unset.
    report.duplicate_groups = {DuplicateGroup{"dup_sha_1", "A (B)", "r", "/a", {font}}};
    report.language_breakdown = {{"Latin", 2, 0}};
    report.family_breakdown = {{"A", 2, 1}};
    report.corrupted_fonts = {font};
    EXPECT_EQ(encode(report), compact_json(to_json(report)));
    // Both literals are split before the "a" because a hex escape takes in every hex digit that
    // follows it.
    EXPECT_EQ(encode_text("\xFF"
                          "a"),
              "\"\xEF\xBF\xBD"
              "a\"");
}

// Texts are checked eight bytes at a time: every character that needs escaping, and every valid or invalid
// sequence above 0x7F, at each offset within and across those eight bytes, is written as the tree writes the
// text with invalid sequences replaced.
TEST(JsonForm, TextsEscapeAsTheTreeDoesAtEveryOffset) {
    // The last four are broken sequences: FF begins nothing, C3 and E2 82 lack their final byte,
    // and C0 AF is an overlong form.
    const std::vector<std::string> specials = {"\"",   "\\",   "\x01",     "\x1f",         "\x7f",
                                               "\n",   "\t",   "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                               "\xFF", "\xC3", "\xE2\x82", "\xC0\xAF"};
    for (const auto& special : specials) {
        // Offsets 0 to 16 cover two steps of eight bytes. At offset 7 the bytes E2 82 AC lie at 7,
        // 8 and 9, across the first border.
        for (std::size_t before = 0; before < 17; ++before) {
            // The copy at the end also tests a sequence cut off by the end of the text.
            const std::string text = std::string(before, 'a') + special + std::string(9, 'b') + special;
            // Both sides must agree on the number of replacement characters too: E2 82 gives one,
            // C0 AF gives two.
            EXPECT_EQ(encode_text(text), compact_json(Json(lossy_utf8(text)))) << before << ' ' << text;
        }
    }
}

// Large lists are encoded by several threads in chunks; the joined text must be the one-thread text exactly.
TEST(JsonForm, ALargeReportEncodesAsItsRecordsDoOneByOne) {
    ScanReport report;
    report.scope = "custom";
    // 7, 5 and 11 share no factor, so any 385 records in a row hold all eight mixes of odd path,
    // odd name and reason. The number in the path makes a slice joined out of order visible.
    for (std::size_t i = 0; i < 9000; ++i) {
        FontRecord r;
        r.path = "/fonts/" + std::to_string(i) + (i % 7 == 0 ? "/bad\xFF\"name\".ttf" : "/f.ttf");
        r.file_name = i % 5 == 0 ? "tab\there.ttf" : "f.ttf";
        r.size_bytes = i;
        r.scripts = {"Latin"};
        if (i % 11 == 0) r.corruption_reason = "Unreadable file: x";
        report.fonts.push_back(std::move(r));
    }
    DuplicateGroup group;
    group.group_id = "dup_sha_1";
    group.items = {report.fonts[1], report.fonts[2]};
    // The copies are alike, so this list tests count and commas; order is tested by the fonts.
    report.duplicate_groups = std::vector<DuplicateGroup>(5000, group);

    std::string fonts = "\"fonts\":[";
    for (std::size_t i = 0; i < report.fonts.size(); ++i)
        fonts += (i > 0 ? "," : "") + encode(report.fonts[i]);
    fonts += "],";
    const std::string whole = encode(report);
    EXPECT_NE(whole.find(fonts), std::string::npos);
    std::string groups = "\"duplicate_groups\":[";
    // encode has no overload for a single group, so the tree form supplies the expected text.
    for (std::size_t i = 0; i < report.duplicate_groups.size(); ++i)
        groups += (i > 0 ? "," : "") + compact_json(to_json(report.duplicate_groups[i]));
    // The two lists are neighbours in key order, so one check of the ending covers both and what
    // follows them.
    EXPECT_TRUE(whole.ends_with(fonts + groups + R"(],"corrupted_fonts":[]})"));

    std::string streamed;
    std::size_t pieces = 0;
    encode_to(report, [&](std::string_view piece) {
        streamed += piece;
        ++pieces;
    });
    EXPECT_EQ(streamed, whole);
    EXPECT_GT(pieces, 1u);  // handed on as it is made, not as one text at the end
}

}  // namespace
}  // namespace kernwell

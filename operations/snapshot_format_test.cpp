/*
 * Checks the snapshot text in both directions: the exact bytes written, the refusal of invalid
 * UTF-8, a round trip, reading in another key order, and the wording and position of faults. The
 * writing and round-trip tests start from one sample record with a moved and a copied entry, while
 * the fault test runs a table of broken documents through parse_snapshot().
 */
#include "operations/snapshot_format.h"

#include <regex>

#include <gtest/gtest.h>

namespace kernwell {
namespace {

// The first path holds a quote, a backslash and a tab, which JSON must escape; its target holds é,
// which must stay raw UTF-8.
RollbackSnapshot two_entries() {
    return {"snap_20240102_030405_extract",
            "Extract 2 fonts to Glyphdock",
            "2024-01-02T03:04:05.120+01:00",
            "/out",
            {{"/src/a \"q\" \\ \t.ttf", "/out/é/a.ttf", false}, {"/src/b.ttf", "/out/b.ttf", true}}};
}

TEST(SnapshotText, FixedLayoutToTheByte) {
    // Backslashes are literal in a raw string, so \t here is the two-character escape that the
    // writer must produce, not a tab.
    const char* expected = R"({
  "id": "snap_20240102_030405_extract",
  "action_label": "Extract 2 fonts to Glyphdock",
  "created_at": "2024-01-02T03:04:05.120+01:00",
  "destination_dir": "/out",
  "entries": [
    {
      "original_path": "/src/a \"q\" \\ \t.ttf",
      "moved_to_path": "/out/é/a.ttf",
      "was_copy": false
    },
    {
      "original_path": "/src/b.ttf",
      "moved_to_path": "/out/b.ttf",
      "was_copy": true
    }
  ]
})";
    EXPECT_EQ(snapshot_text(two_entries()).value(), expected);

    RollbackSnapshot empty = two_entries();
    empty.entries.clear();
    // An empty array stays on the line of its key, without inner line breaks.
    EXPECT_TRUE(snapshot_text(empty).value().ends_with("\"entries\": []\n}"));
    empty.id = "\x01";
    EXPECT_NE(snapshot_text(empty).value().find(R"("id": "\u0001")"), std::string::npos);
}

TEST(SnapshotText, RefusesTextThatIsNotUtf8) {
    RollbackSnapshot bad = two_entries();
    // The byte 0xff occurs in no valid UTF-8 sequence.
    bad.destination_dir = "/out/\xff";
    auto text = snapshot_text(bad);
    ASSERT_FALSE(text);
    EXPECT_TRUE(text.error().starts_with("Snapshot serialization error: ")) << text.error();
}

TEST(ParseSnapshot, ReadsWhatIsWrittenAndAnyKeyOrder) {
    const auto original = two_entries();
    auto back = parse_snapshot(snapshot_text(original).value());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->id, original.id);
    EXPECT_EQ(back->created_at, original.created_at);
    ASSERT_EQ(back->entries.size(), 2u);
    EXPECT_EQ(back->entries[0].original_path, original.entries[0].original_path);
    EXPECT_FALSE(back->entries[0].was_copy);
    EXPECT_TRUE(back->entries[1].was_copy);

    // Ignored values stand both inside an entry and beside it, with nested arrays and objects.
    // Skipping that stopped at an inner bracket would trip over what follows.
    auto shuffled = parse_snapshot(
        R"({"entries":[{"was_copy":true,"note":{"a":[1,{"b":null}]},"moved_to_path":"/m","original_path":"/o"}],)"
        R"("note":"ignored","destination_dir":"/d","created_at":"c","action_label":"l","extra":[[],{}],"id":"x"})");
    ASSERT_TRUE(shuffled) << shuffled.error();
    EXPECT_EQ(shuffled->id, "x");
    EXPECT_EQ(shuffled->destination_dir, "/d");
    ASSERT_EQ(shuffled->entries.size(), 1u);
    EXPECT_EQ(shuffled->entries[0].moved_to_path, "/m");
    EXPECT_TRUE(shuffled->entries[0].was_copy);
}

TEST(ParseSnapshot, FaultsNameTheProblemAndEndWithLineAndColumn) {
    const std::string head = "{\n  \"id\": \"x\",\n  \"action_label\": \"l\",\n  \"created_at\": \"c\",\n";
    struct Case {
        std::string text;
        std::string starts_with;
        // Empty where a case leaves the exact place open; ends_with() then matches any text, and
        // the regular expression below still demands a position.
        std::string ends_with;
    };
    // Columns count the bytes consumed when the fault is found. A missing field shows at the
    // closing brace, so a lone } gives column 1. A repeated key shows right after its name, so two
    // spaces and "id" give 6. A number ends only when the next character is read, so the 5 in
    // column 22 is reported at 23, after its comma.
    const Case cases[] = {
        {head + "  \"destination_dir\": \"/d\"\n}", "missing field `entries`", "at line 6 column 1"},
        {head + "  \"destination_dir\": \"/d\",\n  \"id\": \"y\",\n  \"entries\": []\n}",
         "duplicate field `id`", "at line 6 column 6"},
        {head + "  \"destination_dir\": \"/d\",\n  \"entries\": [{\"original_path\": \"/o\", \"was_copy\": "
                "true}]\n}",
         "missing field `moved_to_path`", "at line 6 column 55"},
        {head + "  \"destination_dir\": \"/d\",\n  \"entries\": [{\"original_path\": \"/o\", "
                "\"original_path\": \"/p\", "
                "\"moved_to_path\": \"/m\", \"was_copy\": true}]\n}",
         "duplicate field `original_path`", "at line 6 column 53"},
        {head + "  \"destination_dir\": 5,\n  \"entries\": []\n}",
         "invalid type: integer `5`, expected a string", "at line 5 column 23"},
        {head + "  \"destination_dir\": \"/d\",\n  \"entries\": [{\"original_path\": \"/o\", "
                "\"moved_to_path\": \"/m\", "
                "\"was_copy\": \"yes\"}]\n}",
         "invalid type: string \"yes\", expected a boolean", ""},
        {head + "  \"destination_dir\": \"/d\",\n  \"entries\": {}\n}",
         "invalid type: map, expected a sequence", "at line 6 column 14"},
        {head + "  \"destination_dir\": \"/d\",\n  \"entries\": []\n} trailing", "syntax error",
         "at line 7 column 5"},
        {head + "  \"destination_dir\": \"/d\",\n  \"entries\": [", "syntax error", "at line 6 column 14"},
        {"[]", "invalid type: sequence, expected struct RollbackSnapshot", "at line 1 column 1"},
        {"", "syntax error", "at line 1 column 0"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_snapshot(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_TRUE(parsed.error().starts_with(c.starts_with)) << parsed.error();
        EXPECT_TRUE(parsed.error().ends_with(c.ends_with)) << parsed.error() << " / " << c.ends_with;
        EXPECT_TRUE(std::regex_search(parsed.error(), std::regex(" at line [0-9]+ column [0-9]+$")))
            << parsed.error();
    }
}

}  // namespace
}  // namespace kernwell

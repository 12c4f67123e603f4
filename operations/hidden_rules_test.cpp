/*
 * Checks the writer and the reader of the rules file against each other: awkward names must
 * survive a round trip, names that XML cannot carry must be refused, and text that strays from the
 * written layout must not parse. The refusal cases start from rendered text and damage one spot,
 * so they follow the layout when it changes.
 */
#include "operations/hidden_rules.h"

#include <gtest/gtest.h>

namespace kernwell {
namespace {

// Names that break a glob or naive XML: each must come back exactly, and stay one pattern on one line.
TEST(HiddenRules, AwkwardNamesRoundTripAsOneEscapedPatternEach) {
    // Deliberately not in sorted order: the comparison at the end also shows that rendering and
    // parsing keep the order given.
    const std::vector<std::string> paths = {"/f/O'Brien \"Sans\".ttf",
                                            "/f/bracket[1].ttf",
                                            "/f/star*q.ttf",
                                            "/f/what?.otf",
                                            "/f/line\nbreak.ttf",
                                            "/f/tab\there\r.ttf",
                                            "/f/Ünïcødé 字体.ttc",
                                            "/f/a&b<c>d.ttf",
                                            "/f/&amp;.ttf"};
    const std::string text = render_hidden_rules(paths);
    for (const char* raw : {"'", "\"Sans", "\n\n", "<c>", "&b", "&amp;.ttf"}) {
        const auto body = text.substr(text.find("<rejectfont>"));
        EXPECT_EQ(body.find(std::string("<string>/f/") + raw), std::string::npos) << raw;
    }
    EXPECT_NE(text.find("O&apos;Brien &quot;Sans&quot;.ttf"), std::string::npos);
    EXPECT_NE(text.find("line&#10;break.ttf"), std::string::npos);
    // A name that already looks escaped has its ampersand escaped again; otherwise it would come
    // back as "/f/&.ttf".
    EXPECT_NE(text.find("&amp;amp;.ttf"), std::string::npos);
    EXPECT_EQ(text.find("<glob>"), std::string::npos);
    const auto parsed = parse_hidden_rules(text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(*parsed, paths);
    // No paths at all is a valid file too, made of head and tail alone.
    EXPECT_EQ(parse_hidden_rules(render_hidden_rules({})).value(), std::vector<std::string>{});
}

TEST(HiddenRules, NamesXmlCannotCarryAreRefused) {
    EXPECT_FALSE(rule_text_for("/f/bell\a.ttf"));
    EXPECT_FALSE(rule_text_for("/f/escape\x1b.ttf"));
    // 0xE9 opens a three-byte UTF-8 sequence, and the full stop after it cannot continue one.
    EXPECT_FALSE(rule_text_for("/f/latin1-\xe9.ttf"));
    EXPECT_TRUE(rule_text_for("/f/plain.ttf"));
}

// The file is outside input: anything but Kernwell's own layout is refused, never half read.
TEST(HiddenRules, OnlyKernwellsOwnLayoutIsRead) {
    // Two patterns, while replace alters the first match only: a good second line must not rescue
    // a file with a bad first one.
    const std::string good = render_hidden_rules({"/f/a.ttf", "/f/b.ttf"});
    // Has to equal the rendered line exactly, newline included. If it did not, find would return
    // npos and text.replace would throw.
    const std::string line =
        "      <pattern><patelt name=\"file\"><string>/f/a.ttf</string></patelt></pattern>\n";
    const auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The cases reach different checks: the cut text loses its tail, "&lt.ttf" lacks the
    // semicolon, and the raw apostrophe unescapes to a valid path but fails the comparison of
    // spellings. In the last case "&#10;" is accepted and "&#7;" is not.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"a user's own file", "<?xml version=\"1.0\"?>\n<fontconfig><dir>~/fonts</dir></fontconfig>\n"},
        {"cut short", good.substr(0, good.size() - 20)},
        {"empty", ""},
        {"a glob rule", replace(line, "      <glob>/f/*</glob>\n")},
        {"a bare <", replace("/f/a.ttf", "/f/<a.ttf")},
        {"an unknown entity", replace("/f/a.ttf", "/f/&lt.ttf")},
        {"a numeric entity beyond the three", replace("/f/a.ttf", "/f/&#0;.ttf")},
        {"a relative path", replace("/f/a.ttf", "f/a.ttf")},
        {"an empty path", replace("/f/a.ttf", "")},
        {"a second rule on the line", replace(line, line.substr(0, line.size() - 1) + line)},
        {"a raw apostrophe", replace("/f/a.ttf", "/f/a's.ttf")},
        {"a raw tab", replace("/f/a.ttf", "/f/a\t.ttf")},
        {"a control character by reference", replace("/f/a.ttf", "/f/&#10;&#7;.ttf")},
    };
    for (const auto& [what, text] : bad) EXPECT_FALSE(parse_hidden_rules(text)) << what;
}

}  // namespace
}  // namespace kernwell

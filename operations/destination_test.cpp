/*
 * Checks, table by table, how a name turns into one folder component and how the mode picks the
 * folder levels below a base; no file is created, since the paths are only compared as values.
 */
#include "operations/destination.h"

#include <gtest/gtest.h>

namespace kernwell {
namespace {

TEST(FolderNameFor, KeepsLettersDigitsSpacesDashesUnderscores) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // A dot is replaced too, so ".." comes out as "__" and can't climb out of the base. The
    // invalid byte 0xff becomes one "_"; its literal is split because "\xffb" would read as a
    // single escape.
    const Case cases[] = {
        {"Latin", "Latin"},
        {"Chinese (Simplified)", "Chinese _Simplified_"},
        {"Noto Sans/Mono", "Noto Sans_Mono"},
        {"...", "___"},
        {"", "Other"},
        {"   ", "Other"},
        {"  Padded  ", "Padded"},
        {"a\\b:c'd\te", "a_b_c_d_e"},
        {"日本語 ゴシック", "日本語 ゴシック"},
        {"العربية", "العربية"},
        {"Ⅻ ½ ٣", "Ⅻ ½ ٣"},  // Nl, No, Nd
        {"..", "__"},
        {"a\xff"
         "b",
         "a_b"},
    };
    for (const auto& c : cases) EXPECT_EQ(folder_name_for(c.text), c.expected) << c.text;
}

TEST(DestinationFolder, ModeChoosesTheLevels) {
    const std::filesystem::path base = "/out";
    struct Case {
        const char* mode;
        const char* expected;
    };
    const Case cases[] = {
        {"language", "/out/Arabic"},
        {"FAMILY", "/out/Cairo"},
        {"Language_Family", "/out/Arabic/Cairo"},
        {"flat", "/out"},
        {"", "/out"},
        {" language", "/out"},
        {"anything", "/out"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(destination_folder(base, c.mode, "Arabic", "Cairo"), c.expected) << c.mode;
    // "!!!" still leaves three underscores, while an empty family falls back to "Other".
    EXPECT_EQ(destination_folder(base, "family", "Latin", "!!!"), "/out/___");
    EXPECT_EQ(destination_folder(base, "family", "Latin", ""), "/out/Other") << "never the base itself";
}

}  // namespace
}  // namespace kernwell

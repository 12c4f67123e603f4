/*
 * Runs canonicalize_family over a table of names and expected results, with a separate case for a
 * name that turns blank on the way.
 */
#include "scanner/family.h"

#include <gtest/gtest.h>

namespace kernwell {
namespace {

struct FamilyCase {
    std::string input;
    std::string canonical;
};

class Canonical : public testing::TestWithParam<FamilyCase> {};

TEST_P(Canonical, StripsTrailingStyleWords) {
    EXPECT_EQ(canonicalize_family(GetParam().input), GetParam().canonical);
}

// "Roboto-BoldItalic" stays because the character before "italic" is a "d", not a separator, and
// "Font Bold-" because its last hyphen keeps any style word from matching. The name with five
// style words after "Foo" loses "Slanted", "Oblique", "Italic" and "Condensed", which uses up the
// four passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Canonical,
    testing::Values(
        FamilyCase{"Arial Bold", "Arial"}, FamilyCase{"Helvetica Neue Bold Italic", "Helvetica Neue"},
        FamilyCase{"Inter Semi Bold", "Inter"}, FamilyCase{"Inter SemiBold", "Inter"},
        FamilyCase{"Foo-Bold", "Foo"}, FamilyCase{"Foo - Bold", "Foo"},
        FamilyCase{"Roboto-BoldItalic", "Roboto-BoldItalic"}, FamilyCase{"Bold", "Bold"},
        FamilyCase{"Ab Bold", "Ab Bold"}, FamilyCase{"Abc Bold", "Abc"},
        FamilyCase{"My_Font_Regular", "My Font"},
        FamilyCase{"Foo Extra Bold Condensed Italic Oblique Slanted", "Foo Extra Bold"},
        FamilyCase{"Source Code Pro VF", "Source Code Pro"},
        FamilyCase{"Roboto Flex Variable", "Roboto Flex"}, FamilyCase{"Noto Sans Thin", "Noto Sans"},
        FamilyCase{"ARIAL BOLD", "ARIAL"}, FamilyCase{"Font Bold-", "Font Bold-"},
        FamilyCase{"", "Unknown Family"}, FamilyCase{" \t\u3000", "Unknown Family"}, FamilyCase{"___", "___"},
        FamilyCase{"  _ Foo  ", "Foo"}, FamilyCase{"Foo    Bar", "Foo  Bar"}, FamilyCase{"Foo   Bold", "Foo"},
        FamilyCase{"Foo__Bold", "Foo"}, FamilyCase{"Ünïcode Bold", "Ünïcode"},
        // K (KELVIN SIGN) lower-cases to one byte less; the cut is by characters
        FamilyCase{"Ab BLAC\u212A", "Ab"}, FamilyCase{"\u0130\u0130 Light", "\u0130\u0130"}));

TEST(Canonical, TheBlankResultOfStrippingFallsBackToTheTrimmedInput) {
    // Trimming gives "_ _", the underscores make that three spaces and collapsing leaves two, so
    // the name is not yet empty at the first check; only the last trim empties it.
    EXPECT_EQ(canonicalize_family(" _ _ "), "_ _");
}

}  // namespace
}  // namespace kernwell

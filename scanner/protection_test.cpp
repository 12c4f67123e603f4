/*
 * Checks the protection rules in two ways: a table of paths and family names with the reason each
 * must give, and a sweep over both lists of essential names. The table covers each kind of rule,
 * the order in which the rules win over each other, and near misses that must stay unprotected.
 * The sweep pins the sizes of the lists and how many families fall under each reason, so a change
 * to either list has to be matched here.
 */
#include "scanner/protection.h"

#include <gtest/gtest.h>

#include <map>

#include "scanner/protection_lists.h"

namespace kernwell {
namespace {

struct ProtectionCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    std::string name;
    std::string path;
    // Without a value the family is unknown and the family rule is skipped; a blank name is a
    // different case, which the rule itself turns down.
    std::optional<std::string> family;
    // No value means the font may be moved or deleted.
    std::optional<std::string> reason;
};

class Protection : public testing::TestWithParam<ProtectionCase> {};

TEST_P(Protection, GivesTheReason) {
    const auto& c = GetParam();
    // The view points into the test's parameter, which outlives the call. Both arms need one
    // common type, hence the explicit optional.
    const std::optional<std::string_view> family =
        c.family ? std::optional<std::string_view>(*c.family) : std::nullopt;
    EXPECT_EQ(protection_reason(c.path, family), c.reason);
}

// The reasons are spelled out again here, so a change of wording in the rules fails the cases.
const std::string sip = "macOS SIP Core System Font", adobe = "Adobe CC Essential Font",
                  office = "Microsoft Office Essential Font", macos = "macOS Essential System Font",
                  os = "OS Essential System Font", windows = "Windows Essential Core Font",
                  distribution = "Linux Distribution System Font";
// No folder rule covers this folder, so cases under it are decided by the family or file name
// alone.
const std::string user = "/home/u/fonts/";

// Pairs of cases show the order of the rules. arial.ttf without a family gets the Windows reason
// from its stem, but with the family "Arial" it gets the OS reason, as families are tried first;
// under /usr/share/fonts/ the folder wins over both.
INSTANTIATE_TEST_SUITE_P(
    Cases, Protection,
    testing::Values(
        ProtectionCase{"MountedWindowsDisk", "/Volumes/Win/WINDOWS/Fonts/ARIALBD.TTF", std::nullopt, windows},
        ProtectionCase{"BackslashWindowsFolder", "/mnt/c\\Windows\\Fonts/segoeuib.ttf", std::nullopt,
                       windows},
        // On Linux a backslash does not separate the file name, so the whole text is the stem.
        ProtectionCase{"BackslashOnlyPath", "C:\\Windows\\Fonts\\segoeuib.ttf", std::nullopt, std::nullopt},
        ProtectionCase{"UserWindowsFonts", "/x/AppData/Local/Microsoft/Windows/Fonts/calibriz.ttf",
                       std::nullopt, windows},
        ProtectionCase{"ArialCopyAnywhere", user + "arial.ttf", std::nullopt, windows},
        ProtectionCase{"ArialBoldOutsideWindows", user + "arialbd.ttf", std::nullopt, std::nullopt},
        ProtectionCase{"ArialCopyWithFamily", user + "arial.ttf", "Arial", os},
        ProtectionCase{"HelveticaNeue", user + "hn.ttf", "Helvetica Neue", macos},
        ProtectionCase{"HelveticaNeueCondensedBold", user + "hn.ttf", "Helvetica Neue Condensed Bold", macos},
        ProtectionCase{"ArialNarrow", user + "an.ttf", "Arial Narrow", os},
        ProtectionCase{"Arialic", user + "an.ttf", "Arialic", std::nullopt},
        ProtectionCase{"AdobeGaramondPro", user + "agp.otf", "Adobe Garamond Pro", std::nullopt},
        ProtectionCase{"AdobeCleanLight", user + "acl.otf", "Adobe Clean Light", adobe},
        ProtectionCase{"MyriadPro", user + "mp.otf", "  MYRIAD PRO  ", adobe},
        ProtectionCase{"AptosBlack", user + "ab.ttf", "Aptos Black", office},
        ProtectionCase{"SfProText", user + "x.otf", "SF Pro Text", macos},
        ProtectionCase{"PingFang", user + "x.ttc", "PingFang SC", macos},
        ProtectionCase{"SegoeUiTwoSpaces", user + "x.ttf", "Segoe UI  Bold", os},
        ProtectionCase{"BlankFamily", user + "x.ttf", " \t ", std::nullopt},
        ProtectionCase{"HiddenCompanionFile", user + "._MyFont.ttf", std::nullopt, macos},
        ProtectionCase{"HiddenFile", user + ".hidden.ttf", "Nothing Special", macos},
        ProtectionCase{"SfnsFileName", user + "SFNSDisplay.ttf", std::nullopt, macos},
        ProtectionCase{"AppleFileName", user + "AppleGaramond.ttf", std::nullopt, macos},
        ProtectionCase{"SystemFonts", "/System/Library/Fonts/Whatever.ttc", "My Own Font", sip},
        ProtectionCase{"SystemFontsUpperCase", "/SYSTEM/Library/FONTS/x.ttf", std::nullopt, sip},
        ProtectionCase{"AssetsNoSlash", "/System/Library/AssetsV2/com_apple/x.ttf", std::nullopt, sip},
        ProtectionCase{"PrivateFrameworks", "/System/Library/PrivateFrameworks/F.framework/x.ttf",
                       std::nullopt, sip},
        ProtectionCase{"SystemFontsFolderItself", "/System/Library/Fonts", std::nullopt, std::nullopt},
        ProtectionCase{"LinuxDistributionFonts", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                       "DejaVu Sans", distribution},
        ProtectionCase{"LinuxDistributionBeforeFamily", "/usr/share/fonts/x/arial.ttf", "Arial",
                       distribution},
        // The folder rule takes the folder whole: a sibling whose name only begins with "fonts" is not it.
        ProtectionCase{"DistributionSiblingFolder", "/usr/share/fontsextra/x.ttf", std::nullopt,
                       std::nullopt},
        ProtectionCase{"DistributionFolderItself", "/usr/share/fonts", std::nullopt, std::nullopt},
        ProtectionCase{"LocalShareIsNotDistribution", "/usr/local/share/fonts/x.ttf", std::nullopt,
                       std::nullopt},
        ProtectionCase{"NoFileName", "/home/u/fonts/", std::nullopt, std::nullopt},
        ProtectionCase{"NoFileNameWithFamily", "/home/u/fonts/", "Tahoma", os},
        ProtectionCase{"InvalidUtf8FileName", user + "arial\xFF.ttf", std::nullopt, std::nullopt},
        ProtectionCase{"InvalidUtf8InFolderOnly", "/home/\xFF/arial.ttf", std::nullopt, windows},
        ProtectionCase{"StemPrefixOutsideWindows", user + "timesbd.ttf", std::nullopt, std::nullopt},
        ProtectionCase{"StemEqualsLastEntry", user + "WST_.ttf", std::nullopt, windows},
        ProtectionCase{"StemPrefixInWindows", "/mnt/c/windows/fonts/wst_czec.fon", std::nullopt, windows},
        ProtectionCase{"UnrelatedFont", user + "DejaVuSans.ttf", "DejaVu Sans", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(ProtectionLists, HaveTheirSizesAndReasonShares) {
    ASSERT_EQ(essential_families().size(), 191u);
    ASSERT_EQ(windows_core_stems().size(), 136u);
    std::map<std::string, int> shares;
    for (const auto entry : essential_families()) {
        // The two fallbacks differ, so an entry without a reason fails instead of comparing equal.
        // With " Bold" added the entry must still match, at the space that ends it, and give the
        // same reason.
        EXPECT_EQ(protection_reason("/x/none.bin", std::string(entry)).value_or(""),
                  protection_reason("/x/none.bin", std::string(entry) + " Bold").value_or("-"));
        // An entry no rule matches would be counted under "none", a key the expected map lacks.
        ++shares[protection_reason("/x/none.bin", entry).value_or("none")];
    }
    // The shares add up to the whole list: 12 + 5 + 30 + 144 = 191.
    EXPECT_EQ(shares, (std::map<std::string, int>{{"Adobe CC Essential Font", 12},
                                                  {"Microsoft Office Essential Font", 5},
                                                  {"macOS Essential System Font", 30},
                                                  {"OS Essential System Font", 144}}));
    // The folder /x/ is not a Windows one, so each stem has to match whole. It must also not begin
    // like an Apple file name, since that rule is tried first and would give the macOS reason.
    for (const auto stem : windows_core_stems()) {
        EXPECT_EQ(protection_reason("/x/" + std::string(stem) + ".ttf", std::nullopt),
                  "Windows Essential Core Font");
    }
}

}  // namespace
}  // namespace kernwell

/*
 * Runs the font inspection and the built program on real fonts installed under /usr/share/fonts
 * and holds the results against outside readings, such as those of fontTools and sha256sum. Some
 * tests call the inspection in process; others start the program and read the JSON report it
 * prints. Where the distribution's folder rule would hide the rule under test, or a file has to be
 * altered, the font is first copied to a temporary folder. The tests share no state beyond the
 * installed fonts, so they can run in any order.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "scanner/inspect.h"
#include "scanner/test_fonts.h"
#include "tests/support/run_process.h"

namespace kernwell {
namespace {

namespace fs = std::filesystem;
using test_fonts::TempDir;
using ::testing::HasSubstr;

const fs::path fonts = "/usr/share/fonts";

// Runs the program's scan on a folder and parses the report from its standard output. The words of
// prefix go before the program's path, so a wrapper command can start it, for example as another
// user.
nlohmann::json scan(const fs::path& folder, const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = prefix;
    // Building the argument as JSON escapes whatever the folder's path contains.
    argv.insert(argv.end(), {KERNWELL_BINARY, "invoke", "cmd_scan_fonts",
                             nlohmann::json{{"customDir", folder.string()}}.dump()});
    const auto result = kernwell::testing::run_process(argv);
    // A fatal assertion is not possible in a function that returns a value, so after a failed run
    // the parse below still takes place and may throw on output that is not JSON.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return nlohmann::json::parse(result.out);
}

// fontTools reads the same name records and cmap subtables independently; the script prints each
// disagreement. Only the fonts of the packages scripts/setup installs are compared.
TEST(RealFonts, FontToolsReadsTheSameNamesScriptsAndLanguages) {
    const auto result = kernwell::testing::run_process(
        {"/usr/bin/python3", KERNWELL_SOURCE_DIR "/tests/fonttools/compare_inspection.py", KERNWELL_BINARY,
         fonts.string(), "--packages", KERNWELL_SOURCE_DIR "/tests/support/fixture_font_packages.txt"});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr(" passed, 0 failed"));
    // Reads the number that begins the last line. The search starts before the final newline, so
    // it finds the one that ends the line above; with a single line it finds none, and npos + 1
    // wraps to 0, the start of the text. The lower bound keeps a run that compared few fonts from
    // passing.
    EXPECT_GT(std::stoul(result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1)), 1000u)
        << "the comparison needs Debian's font packages (scripts/setup)";
}

// A real font whose character map fontTools rewrote in formats 0, 2, 4, 6, 12 and 13 under several encodings.
TEST(RealFonts, FontToolsAgreesOnEveryRewrittenCmapFormat) {
    const auto result = kernwell::testing::run_process(
        {"/usr/bin/python3", KERNWELL_SOURCE_DIR "/tests/fonttools/compare_inspection.py", KERNWELL_BINARY,
         "--cmap-formats"});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    // The count is part of the expected text, so a run of 11 cases fails even when none of them
    // disagrees.
    EXPECT_THAT(result.out, HasSubstr("12 passed, 0 failed"));
}

struct CopyCase {
    std::string source;  // under /usr/share/fonts
    // The copy's own name matters, since the file name rules judge it: the same source appears
    // under two names with different outcomes.
    std::string copy_name;
    std::string family, subfamily, canonical;
    // No value means that the copy must come out unprotected.
    std::optional<std::string> protection;
    // Compared in order, so the sequence in which the scripts are reported counts too.
    std::vector<std::string> scripts;
};

class RealFontCopies : public ::testing::TestWithParam<CopyCase> {};

// Outside the distribution's folder the whitelist rules themselves decide; expected names are fontTools'
// reading.
TEST_P(RealFontCopies, AreNamedAndProtectedByTheirFamilyAndFileName) {
    const auto& c = GetParam();
    TempDir dir;
    const auto copy = dir.path() / c.copy_name;
    fs::copy_file(fonts / c.source, copy);
    const auto r = inspect_font(copy);
    EXPECT_FALSE(r.corrupted) << r.corruption_reason.value_or("");
    EXPECT_EQ(r.family_name, c.family);
    EXPECT_EQ(r.subfamily_name, c.subfamily);
    EXPECT_EQ(r.canonical_family, c.canonical);
    EXPECT_EQ(r.protection_reason, c.protection);
    // The flag and the reason are separate fields of the result and must agree.
    EXPECT_EQ(r.is_protected, c.protection.has_value());
    EXPECT_EQ(r.scripts, c.scripts);
}

const std::string os_font = "OS Essential System Font";

// Liberation Sans is no essential family, so its copies are judged by file name: as arial.ttf it
// has a whole Windows stem, as arialbd.ttf only the beginning of one, which does not count outside
// a Windows folder. Courier Prime Bold.otf expects the subfamily "Light", as names come from the
// font's own records and not from its file name.
INSTANTIATE_TEST_SUITE_P(Cases, RealFontCopies,
                         ::testing::Values(CopyCase{"opentype/stix/STIXGeneral-Regular.otf",
                                                    "STIXGeneral-Regular.otf",
                                                    "STIXGeneral",
                                                    "Regular",
                                                    "STIXGeneral",
                                                    os_font,
                                                    {"Cyrillic", "Greek", "Latin"}},
                                           CopyCase{"opentype/courier-prime/Courier Prime Bold.otf",
                                                    "Courier Prime Bold.otf",
                                                    "Courier Prime",
                                                    "Light",
                                                    "Courier Prime",
                                                    os_font,
                                                    {"Latin"}},
                                           CopyCase{"truetype/liberation2/LiberationSans-Regular.ttf",
                                                    "arial.ttf",
                                                    "Liberation Sans",
                                                    "Regular",
                                                    "Liberation Sans",
                                                    "Windows Essential Core Font",
                                                    {"Cyrillic", "Greek", "Hebrew", "Latin"}},
                                           CopyCase{"truetype/liberation2/LiberationSans-Regular.ttf",
                                                    "arialbd.ttf",
                                                    "Liberation Sans",
                                                    "Regular",
                                                    "Liberation Sans",
                                                    std::nullopt,
                                                    {"Cyrillic", "Greek", "Hebrew", "Latin"}},
                                           CopyCase{"truetype/dejavu/DejaVuSans.ttf",
                                                    "._DejaVuSans.ttf",
                                                    "DejaVu Sans",
                                                    "Book",
                                                    "DejaVu Sans",
                                                    "macOS Essential System Font",
                                                    {"Arabic", "Cyrillic", "Greek", "Hebrew", "Latin"}},
                                           CopyCase{"truetype/dejavu/DejaVuSans-Bold.ttf",
                                                    "DejaVuSans-Bold.ttf",
                                                    "DejaVu Sans",
                                                    "Bold",
                                                    "DejaVu Sans",
                                                    std::nullopt,
                                                    {"Arabic", "Cyrillic", "Greek", "Hebrew", "Latin"}},
                                           CopyCase{"truetype/arphic/uming.ttc",
                                                    "uming.ttc",
                                                    "AR PL UMing CN",
                                                    "Light",
                                                    "AR PL UMing CN",
                                                    std::nullopt,
                                                    {"Japanese", "Chinese", "Cyrillic", "Greek", "Latin"}},
                                           CopyCase{"truetype/wqy/wqy-zenhei.ttc",
                                                    "wqy-zenhei.ttc",
                                                    "WenQuanYi Zen Hei",
                                                    "Regular",
                                                    "WenQuanYi Zen Hei",
                                                    std::nullopt,
                                                    {"Japanese", "Chinese", "Korean", "Cyrillic", "Greek",
                                                     "Latin"}}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(RealFonts, DigestMatchesSha256sumOnALargeCollection) {
    const auto path = fonts / "opentype/noto/NotoSansCJK-Regular.ttc";
    const auto result = kernwell::testing::run_process({"sha256sum", path.string()});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // sha256sum prints the digest as 64 hexadecimal digits, followed by the file's name.
    EXPECT_EQ(inspect_font(path).sha256, result.out.substr(0, 64));
}

TEST(RealFonts, EveryDistributionFontIsProtectedByItsPath) {
    const auto report = scan(fonts / "truetype/dejavu");
    // Without this an empty scan would pass, as both counts would be 0 and the loop would check
    // nothing.
    ASSERT_GT(report["total_fonts"].get<int>(), 10);
    EXPECT_EQ(report["protected_count"], report["total_fonts"]);
    for (const auto& f : report["fonts"]) EXPECT_EQ(f["protection_reason"], "Linux Distribution System Font");
}

// a.ttf and b.ttf hold the same bytes, while c.ttf is the bold style of the same family. Only the
// first two may form a group, yet all three count towards the family.
TEST(RealFonts, CopiesOfOneFontFormOneContentGroup) {
    TempDir dir;
    fs::copy_file(fonts / "truetype/dejavu/DejaVuSans.ttf", dir.path() / "a.ttf");
    fs::copy_file(fonts / "truetype/dejavu/DejaVuSans.ttf", dir.path() / "b.ttf");
    fs::copy_file(fonts / "truetype/dejavu/DejaVuSans-Bold.ttf", dir.path() / "c.ttf");
    const auto report = scan(dir.path());
    ASSERT_EQ(report["duplicate_groups"].size(), 1u);
    const auto& group = report["duplicate_groups"][0];
    EXPECT_EQ(group["group_id"], "dup_sha_1");
    EXPECT_EQ(group["display_name"], "DejaVu Sans (Book)");
    EXPECT_EQ(group["items"].size(), 2u);
    // Of the two equal files one is extra.
    EXPECT_EQ(report["duplicate_extra_count"], 1);
    EXPECT_EQ(report["family_breakdown"][0]["family"], "DejaVu Sans");
    EXPECT_EQ(report["family_breakdown"][0]["count"], 3);
    EXPECT_EQ(report["language_breakdown"][0]["language"], "Multi-Script");
}

struct ListedLengthCase {
    std::string name;
    std::string tag;
    // The length written into the table's directory record, not the size of the data the font
    // really has.
    std::uint32_t length;
    std::optional<std::string> fault;  // the corruption reason, none for a healthy font
};

class ListedTableLengths : public ::testing::TestWithParam<ListedLengthCase> {};

// A real font whose directory lists head or hhea with another length: longer (as tools that pad lengths
// write it) keeps it healthy with the same reading, shorter is a fault.
TEST_P(ListedTableLengths, OfARealFont) {
    const auto& c = GetParam();
    TempDir dir;
    const auto original = dir.path() / "original.ttf";
    fs::copy_file(fonts / "truetype/dejavu/DejaVuSans.ttf", original);
    std::ifstream in(original, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as the declaration
    // of a function.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Font files store numbers with the high byte first. The casts to unsigned char matter where
    // char is signed: a byte such as 0xFF would otherwise widen to -1 and spoil the other bits.
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                          static_cast<unsigned char>(bytes[at + 1]));
    };
    const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
    bool listed = false;
    // The table count stands at byte 4, and the 16-byte records begin at byte 12, so record 2 is
    // at 44. Each holds a tag, a checksum at +4, an offset at +8 and a length at +12.
    for (std::size_t i = 0; i < u16(4); ++i) {
        const std::size_t record = 12 + 16 * i;
        if (std::string(bytes.data() + record, 4) != c.tag) continue;
        listed = true;
        // Writes the length with the high byte first: 56 becomes 00 00 00 38, the shifts being 24,
        // 16, 8 and 0.
        for (int k = 0; k < 4; ++k) bytes[record + 12 + k] = static_cast<char>(c.length >> (24 - 8 * k));
        // A table at the end of the file gets the bytes its longer length needs.
        if (u32(record + 8) + c.length > bytes.size()) bytes.resize(u32(record + 8) + c.length, 0);
        // The tool that lists the other length sums the table over it.
        std::uint32_t sum = 0;
        // Adds the table up as 32-bit words, wrapping on overflow. A last word that is cut short
        // counts as if filled with zeros: of 53 bytes, 13 words are whole and the last byte goes
        // to the top of a 14th. The length and any added bytes have to be in place before this, as
        // the sum reads that far.
        for (std::uint32_t k = 0; k < c.length; ++k)
            sum += static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[u32(record + 8) + k]))
                   << (24 - 8 * (k % 4));
        for (int k = 0; k < 4; ++k) bytes[record + 4 + k] = static_cast<char>(sum >> (24 - 8 * k));
    }
    // If the font had no such table, the file would be written unchanged and the healthy cases
    // would pass without testing anything.
    ASSERT_TRUE(listed) << c.tag;
    const auto changed = dir.path() / "changed.ttf";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is inspected.
    std::ofstream(changed, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    const auto before = inspect_font(original);
    const auto after = inspect_font(changed);
    // The unaltered font has to be healthy, or the comparison below would have no sound reading to
    // hold the changed one against.
    ASSERT_FALSE(before.corrupted);
    EXPECT_EQ(after.corruption_reason, c.fault);
    EXPECT_EQ(after.corrupted, c.fault.has_value());
    if (!c.fault) {
        EXPECT_EQ(after.family_name, before.family_name);
        EXPECT_EQ(after.scripts, before.scripts);
        EXPECT_EQ(after.primary_language, before.primary_language);
    }
}

// The head table is 54 bytes long and hhea 36. The padded lengths go 2 and 4 bytes beyond that,
// and the short ones stop a single byte before the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListedTableLengths,
    ::testing::Values(ListedLengthCase{"HeadPadded", "head", 56, std::nullopt},
                      ListedLengthCase{"HheaPadded", "hhea", 40, std::nullopt},
                      ListedLengthCase{"HeadShort", "head", 53, "Corrupted font tables: NoHeadTable"},
                      ListedLengthCase{"HheaShort", "hhea", 35, "Corrupted font tables: NoHheaTable"}),
    [](const auto& info) { return info.param.name; });

// CI runs as root, which reads any file: the scan runs as an unprivileged user so the denial is real.
TEST(RealFonts, AFileThatCannotBeOpenedIsReportedUnreadable) {
    TempDir dir;
    // The scan may run as another user, who needs read and search rights on the folder to find the
    // file in it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const auto locked = dir.path() / "locked.ttf";
    fs::copy_file(fonts / "truetype/dejavu/DejaVuSans.ttf", locked);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    std::vector<std::string> as_user;
    // Any other user is already refused by the mode of 0, so the wrapper is needed only for root.
    // It changes user and group and drops the supplementary groups, which would otherwise stay
    // with the process.
    if (::geteuid() == 0) as_user = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const auto report = scan(dir.path(), as_user);
    // The file must still be listed: being unreadable is reported as its fault and does not remove
    // it from the scan.
    ASSERT_EQ(report["fonts"].size(), 1u);
    const auto& f = report["fonts"][0];
    EXPECT_EQ(f["corruption_reason"], "Unreadable file: Permission denied (os error 13)");
    EXPECT_EQ(f["sha256"], "");
    // With no name records to read, the family is the file name without its extension.
    EXPECT_EQ(f["family_name"], "locked");
    // The size comes with the file's metadata, which needs search rights on the folders of the
    // path but no right to read the file itself.
    EXPECT_GT(f["size_bytes"].get<std::uint64_t>(), 0u) << "metadata is still read";
}

}  // namespace
}  // namespace kernwell

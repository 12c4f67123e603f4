/*
 * Runs inspect_font on small fonts and broken files written to a temporary folder, and on paths
 * that cannot be read as files, then checks the record that comes back. The cases follow the order
 * of the inspection: reading the file, its length and signature, parsing the face, and the faults
 * found once the names are known. A failure before the names are known leaves only the file stem
 * as family, while a later one keeps the names, and the tests hold that line.
 */
#include "scanner/inspect.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "scanner/test_fonts.h"

namespace kernwell {
namespace {

using namespace test_fonts;

const std::string empty_sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

using Tables = std::vector<std::pair<std::string, Bytes>>;

// Replaces a table in place and leaves the order alone. A tag that is not in the list changes
// nothing, so a case must name a table that healthy_tables supplies.
Tables with(Tables tables, std::string_view tag, Bytes table) {
    for (auto& t : tables)
        if (t.first == tag) t.second = std::move(table);
    return tables;
}

Tables without(Tables tables, std::string_view tag) {
    std::erase_if(tables, [&](const auto& t) { return t.first == tag; });
    return tables;
}

// Ids 1 and 2 are the plain family and subfamily, 6 the PostScript name, 16 and 17 the typographic
// pair. The two pairs differ on purpose, so a test can tell which one was used.
const std::vector<NameRecord> inter_names{name(1, u"Inter Light"), name(2, u"Regular"),
                                          name(6, u"Inter-Light"), name(16, u"Inter"), name(17, u"Light")};

// Subfamily and PostScript name must be empty, not "Regular", because health grading takes either
// one as proof that the naming table was read.
void expect_early_failure(const FontRecord& r, const std::string& reason, const std::string& stem) {
    EXPECT_TRUE(r.corrupted);
    EXPECT_EQ(r.corruption_reason, reason);
    EXPECT_EQ(r.family_name, stem);
    EXPECT_EQ(r.subfamily_name, "");
    EXPECT_EQ(r.postscript_name, "");
    EXPECT_TRUE(r.scripts.empty());
    EXPECT_EQ(r.primary_language, "Unknown");
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
struct EarlyCase {
    std::string name;
    Bytes bytes;
    std::string reason;
};

class EarlyFailures : public testing::TestWithParam<EarlyCase> {};

TEST_P(EarlyFailures, UseTheStemAndTheFirstFailingCheck) {
    TempDir dir;
    // Each case uses the same file name, so the stem and the canonical family checked below do not
    // depend on the bytes.
    const auto r = inspect_font(dir.write("My_Font-Bold.ttf", GetParam().bytes));
    expect_early_failure(r, GetParam().reason, "My_Font-Bold");
    EXPECT_EQ(r.canonical_family, "My Font");
    // The digest is taken before an early failure returns, so even a rejected file has its 64 hex
    // digits.
    EXPECT_EQ(r.sha256.size(), 64u);
    EXPECT_EQ(r.size_bytes, GetParam().bytes.size());
    EXPECT_FALSE(r.is_protected);
}

// Also cuts when size is below the present length: DirectoryCut keeps 40 bytes, which is the
// 12-byte header, one 16-byte table entry and part of the next.
Bytes padded(Bytes b, std::size_t size) {
    b.resize(size, 0);
    return b;
}

// A file cut short: the last table, name, loses its last bytes beyond the padding.
Bytes truncated_by(Bytes b, std::size_t bytes) {
    // The count must not exceed the size, as the subtraction is unsigned. With tables padded to
    // four bytes at most 3 trailing bytes are padding, so cutting 6 takes at least 3 from the
    // table itself.
    b.resize(b.size() - bytes);
    return b;
}

// The cases up to Zeros stop at the length or signature check, and the 64 bytes get Woff and Zeros
// past the length check. From Typ1 on the signature is accepted and the parser reports the fault.
// Units of 0 end there as NoHeadTable, so the later unitsPerEm text does not appear.
INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyFailures,
    testing::Values(EarlyCase{"Empty", {}, "Empty or truncated font file (< 12 bytes)"},
                    EarlyCase{"ElevenBytes", Bytes(11, 0), "Empty or truncated font file (< 12 bytes)"},
                    EarlyCase{"Woff", padded({'w', 'O', 'F', 'F'}, 64),
                              "Invalid SFNT/OpenType binary signature"},
                    EarlyCase{"Zeros", Bytes(64, 0), "Invalid SFNT/OpenType binary signature"},
                    EarlyCase{"Typ1", sfnt(healthy_tables(inter_names), 0x74797031),
                              "Corrupted font tables: UnknownMagic"},
                    EarlyCase{"CollectionWithoutFaces", padded(collection(0, {}), 32),
                              "Corrupted font tables: FaceIndexOutOfBounds"},
                    EarlyCase{"DirectoryCut", padded(sfnt(healthy_tables(inter_names)), 40),
                              "Corrupted font tables: MalformedFont"},
                    EarlyCase{"CutInsideTheLastTable", truncated_by(sfnt(healthy_tables(inter_names)), 6),
                              "Corrupted font tables: MalformedFont"},
                    EarlyCase{"CutCollection", truncated_by(collection_of(healthy_tables(inter_names)), 6),
                              "Corrupted font tables: MalformedFont"},
                    EarlyCase{"HeadUnitsZero", sfnt(with(healthy_tables(inter_names), "head", head_table(0))),
                              "Corrupted font tables: NoHeadTable"},
                    EarlyCase{"HeadUnitsFive", sfnt(with(healthy_tables(inter_names), "head", head_table(5))),
                              "Corrupted font tables: NoHeadTable"},
                    EarlyCase{"NoHhea", sfnt(without(healthy_tables(inter_names), "hhea")),
                              "Corrupted font tables: NoHheaTable"},
                    EarlyCase{"NoMaxp", collection_of(without(healthy_tables(inter_names), "maxp")),
                              "Corrupted font tables: NoMaxpTable"}),
    [](const auto& info) { return info.param.name; });

TEST(Inspect, EmptyFileHasTheDigestOfEmptyInput) {
    TempDir dir;
    // An empty file fails the length check but is still hashed, so its digest is that of no input
    // and not an empty field.
    EXPECT_EQ(inspect_font(dir.write("e.ttf", {})).sha256, empty_sha256);
}

TEST(Inspect, HealthyFontTakesItsNamesFromTheNamingTable) {
    TempDir dir;
    const Bytes bytes = sfnt(healthy_tables(inter_names));
    const auto path = dir.write("inter.ttf", bytes);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const auto r = inspect_font(path);
    EXPECT_EQ(r.path, path.string());
    EXPECT_EQ(r.file_name, "inter.ttf");
    EXPECT_EQ(r.extension, "ttf");
    EXPECT_EQ(r.size_bytes, bytes.size());
    // The exact time is not known, so a lower bound shows that a real time was stored and not the
    // 0 used when there is none.
    EXPECT_GT(r.modified_epoch, 1'600'000'000u);
    // The typographic names win over "Inter Light" and "Regular" from ids 1 and 2.
    EXPECT_EQ(r.family_name, "Inter");
    EXPECT_EQ(r.subfamily_name, "Light");
    EXPECT_EQ(r.postscript_name, "Inter-Light");
    EXPECT_EQ(r.canonical_family, "Inter");
    EXPECT_FALSE(r.corrupted);
    EXPECT_FALSE(r.corruption_reason);
    EXPECT_FALSE(r.is_protected);
    EXPECT_FALSE(r.protection_reason);
    EXPECT_EQ(r.scripts, std::vector<std::string>{"Latin"});
    EXPECT_EQ(r.primary_language, "Latin");
    // Inspection sees one file at a time and leaves the duplicate fields at their defaults.
    EXPECT_FALSE(r.duplicate_group_id);
    EXPECT_FALSE(r.duplicate_reason);
    EXPECT_FALSE(r.is_duplicate_extra);
}

TEST(Inspect, NameFallbacks) {
    TempDir dir;
    // The style word in the family name is dropped only for the canonical family; the subfamily
    // falls back to "Regular" and is not drawn from "Bold".
    const auto only_family = inspect_font(dir.write("a.ttf", sfnt(healthy_tables({name(1, u"Solo Bold")}))));
    EXPECT_EQ(only_family.family_name, "Solo Bold");
    EXPECT_EQ(only_family.canonical_family, "Solo");
    EXPECT_EQ(only_family.subfamily_name, "Regular");
    EXPECT_EQ(only_family.postscript_name, "");

    // A name of spaces counts as missing, so the file stem takes its place.
    const auto blank_family =
        inspect_font(dir.write("Stem Name.otf", sfnt(healthy_tables({name(1, u"   ")}))));
    EXPECT_EQ(blank_family.family_name, "Stem Name");
    EXPECT_EQ(blank_family.extension, "otf");

    // The only family name is in French, and it is used although no English one exists.
    const auto french =
        inspect_font(dir.write("f.ttf", sfnt(healthy_tables({name(1, u"Police Française", 0x040C)}))));
    EXPECT_EQ(french.family_name, "Police Française");

    // A font without a naming table is still healthy: the stem gives the family, and the extension
    // is lower-cased.
    const auto no_names = inspect_font(dir.write("Nameless.TTF", sfnt(without(healthy_tables({}), "name"))));
    EXPECT_EQ(no_names.family_name, "Nameless");
    EXPECT_EQ(no_names.extension, "ttf");
    EXPECT_FALSE(no_names.corrupted);
}

TEST(Inspect, LateFailuresKeepTheNamesAndProtection) {
    TempDir dir;
    // The missing cmap is noticed after the names are applied, so the family name can still decide
    // the protection.
    const auto r =
        inspect_font(dir.write("arial.ttf", sfnt(without(healthy_tables({name(1, u"Arial")}), "cmap"))));
    EXPECT_TRUE(r.corrupted);
    EXPECT_EQ(r.corruption_reason, "Missing character map (cmap) table");
    EXPECT_EQ(r.family_name, "Arial");
    EXPECT_EQ(r.subfamily_name, "Regular");
    EXPECT_EQ(r.protection_reason, "OS Essential System Font");
    EXPECT_TRUE(r.scripts.empty());
    EXPECT_EQ(r.primary_language, "Unknown");
}

TEST(Inspect, CorruptedFilesAreStillJudgedByPath) {
    TempDir dir;
    // Five bytes never reach the naming table, so protection is judged from the path alone, which
    // gives another reason than the family name did above.
    const auto r = inspect_font(dir.write("arial.ttf", Bytes(5, 1)));
    EXPECT_TRUE(r.corrupted);
    EXPECT_TRUE(r.is_protected);
    EXPECT_EQ(r.protection_reason, "Windows Essential Core Font");
}

TEST(Inspect, SymbolEncodedFontIsHealthyButCoversNoScript) {
    TempDir dir;
    // Platform 3 with encoding 0 is the Windows symbol encoding. The table maps Latin letters, yet
    // the font must count as Symbols and not as Latin.
    Tables tables = with(healthy_tables({name(1, u"Dingbats")}), "cmap",
                         cmap_table({{3, 0, cmap_format4(latin_letters())}}));
    const auto r = inspect_font(dir.write("d.ttf", sfnt(tables)));
    EXPECT_FALSE(r.corrupted);
    EXPECT_EQ(r.scripts, std::vector<std::string>{"Symbols"});
    EXPECT_EQ(r.primary_language, "Symbols");
}

TEST(Inspect, UnreadablePathsGiveTheSystemsText) {
    TempDir dir;
    // A folder can be opened, and it is the read that fails, which gives the system's own text.
    const auto folder = inspect_font(dir.path());
    expect_early_failure(folder, "Unreadable file: Is a directory (os error 21)",
                         dir.path().filename().string());
    // Without bytes the content is never inspected, so no digest is stored.
    EXPECT_EQ(folder.sha256, "");

    // Neither the open nor the query by path finds a file, so size and time stay 0, while the
    // extension still comes from the name.
    const auto missing = inspect_font(dir.path() / "gone.ttf");
    expect_early_failure(missing, "Unreadable file: No such file or directory (os error 2)", "gone");
    EXPECT_EQ(missing.size_bytes, 0u);
    EXPECT_EQ(missing.modified_epoch, 0u);
    EXPECT_EQ(missing.extension, "ttf");
}

TEST(Inspect, PipesAndDevicesAreNotReadForever) {
    TempDir dir;
    // Nothing writes to this pipe, so a blocking open would hang the test. The type is checked
    // before any read, which also stops /dev/zero from filling the buffer without end.
    const auto fifo = dir.path() / "pipe.ttf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    expect_early_failure(inspect_font(fifo), "Unreadable file: not a regular file", "pipe");
    expect_early_failure(inspect_font("/dev/zero"), "Unreadable file: not a regular file", "zero");
}

TEST(Inspect, FileNamesThatAreNotUtf8) {
    TempDir dir;
    // The byte 0xFF cannot occur in UTF-8. File name and stem fall back to fixed words, while the
    // path keeps its readable part, with the replacement character U+FFFD in place of that byte.
    const auto r = inspect_font(dir.write("bad\xFFname.ttf", Bytes(3, 0)));
    EXPECT_EQ(r.file_name, "unknown");
    EXPECT_EQ(r.family_name, "Unknown");
    EXPECT_EQ(r.path, (dir.path() / "bad\xEF\xBF\xBDname.ttf").string());
}

TEST(Inspect, AFileLargerThanAFontCanBeIsUnreadableWithoutBeingRead) {
    TempDir dir;
    const auto path = dir.write("huge.ttf", sfnt(healthy_tables(inter_names)));
    // One byte above largest_font_bytes: 4294967296 would still pass the check, 4294967297 does
    // not.
    const std::uintmax_t size = (std::uintmax_t{4} << 30) + 1;
    std::filesystem::resize_file(path, size);  // sparse: the bytes are never on disk
    const auto r = inspect_font(path);
    expect_early_failure(r, "Unreadable file: file of 4294967297 bytes is larger than a font can be (4 GiB)",
                         "huge");
    // The size from fstat decides before the file is mapped or read, so there is a size but no
    // digest.
    EXPECT_EQ(r.sha256, "");
    EXPECT_EQ(r.size_bytes, size);
}

}  // namespace
}  // namespace kernwell

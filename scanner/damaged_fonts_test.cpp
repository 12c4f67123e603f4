// Real Debian fonts damaged as disks and transfers damage files: every cut file, and every file whose bytes
// changed inside a table held to its checksum, is reported corrupted, and the reason names what changed.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "scanner/inspect.h"
#include "scanner/test_fonts.h"
#include "tests/support/font_damage.h"
#include "tests/support/run_process.h"

namespace kernwell {
namespace {

namespace fs = std::filesystem;
using kernwell::testing::Damage;
using kernwell::testing::FontBytes;

// From packages scripts/setup installs: TrueType and CFF outlines, collections, Latin to CJK.
const std::vector<std::string> damage_fonts{
    "truetype/dejavu/DejaVuSans.ttf",
    "truetype/dejavu/DejaVuSerif-Bold.ttf",
    "truetype/dejavu/DejaVuSansMono.ttf",
    "truetype/liberation2/LiberationSans-Regular.ttf",
    "truetype/liberation2/LiberationSerif-Italic.ttf",
    "truetype/liberation2/LiberationMono-Bold.ttf",
    "truetype/freefont/FreeSans.ttf",
    "truetype/freefont/FreeSerifBold.ttf",
    "truetype/noto/NotoSans-Regular.ttf",
    "truetype/noto/NotoSerif-Italic.ttf",
    "truetype/noto/NotoSansArabic-Regular.ttf",
    "truetype/noto/NotoSansHebrew-Regular.ttf",
    "truetype/noto/NotoSansThai-Regular.ttf",
    "truetype/noto/NotoSansSymbols2-Regular.ttf",
    "truetype/kacst/KacstBook.ttf",
    "truetype/lohit-devanagari/Lohit-Devanagari.ttf",
    "truetype/lohit-tamil/Lohit-Tamil.ttf",
    "truetype/tlwg/Garuda.ttf",
    "truetype/tlwg/Loma.ttf",
    "truetype/tlwg/Purisa.ttf",
    "opentype/tlwg/Laksaman.otf",
    "opentype/stix/STIXGeneral-Regular.otf",
    "opentype/stix/STIXGeneral-Bold.otf",
    "truetype/libreoffice/opens___.ttf",
    "opentype/courier-prime/Courier Prime.otf",
    "opentype/neohellenic/GFSNeohellenic.otf",
    "opentype/ipafont-gothic/ipag.ttf",
    "truetype/unfonts-core/UnBatang.ttf",
    "truetype/nanum/NanumGothic.ttf",
    "truetype/arphic/ukai.ttc",
    "truetype/wqy/wqy-zenhei.ttc",
    "opentype/noto/NotoSansCJK-Regular.ttc",
};

// A file that cannot be opened yields empty bytes and no error, so the caller has to check the
// size.
FontBytes read_font(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return FontBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Inspects bytes held in memory. The path only accompanies them and is the same for every copy;
// nothing is written to it here.
FontRecord inspect_bytes(const FontBytes& bytes) {
    FontRecord r;
    inspect_content(r, "/tmp/copy.ttf", bytes);
    return r;
}

// Each font must first pass intact, then is damaged in every kind with two seeds. The verdict on a
// copy is compared with what expected_of derives from the intact and damaged bytes. The tallies at
// the end make sure that enough copies were really held to a verdict.
TEST(DamagedFonts, EveryCutFileAndEveryChangedJudgedTableIsReported) {
    std::map<Damage, int> required, hit_directory;
    for (std::size_t i = 0; i < damage_fonts.size(); ++i) {
        const FontBytes intact = read_font(fs::path("/usr/share/fonts") / damage_fonts[i]);
        ASSERT_GT(intact.size(), 0u) << damage_fonts[i] << " (scripts/setup installs it)";
        const auto sound = inspect_bytes(intact);
        // A font already reported when intact would make the verdicts on its copies meaningless,
        // so the test stops here.
        ASSERT_FALSE(sound.corrupted) << damage_fonts[i] << ": " << sound.corruption_reason.value_or("");
        for (const Damage kind : kernwell::testing::every_damage) {
            for (std::uint64_t seed = 0; seed < 2; ++seed) {
                // The factor keeps seeds apart between fonts: font 3 uses 3000 and 3001. Runs
                // repeat the same seeds, so a failure message names a case that can be run again.
                const FontBytes copy = kernwell::testing::damaged(intact, kind, 1000 * i + seed);
                const auto expected = kernwell::testing::expected_of(intact, copy);
                const auto r = inspect_bytes(copy);
                // Counted before the skip below, so that copies with no required verdict are
                // included.
                hit_directory[kind] += expected.directory_hit;
                if (!expected.must_be_corrupted) continue;
                ++required[kind];
                // The reason is dereferenced only once corrupted is true. A copy may have several
                // acceptable reasons, and any one of them passes.
                EXPECT_TRUE(r.corrupted && expected.reasons.contains(*r.corruption_reason))
                    << damage_fonts[i] << ", " << damage_name(kind) << ", seed " << seed << ": "
                    << r.corruption_reason.value_or("healthy");
            }
        }
    }
    // The 2 is the number of seeds in the loop above and must change with it. With 32 fonts this
    // makes 64 copies of each kind.
    const int copies = static_cast<int>(2 * damage_fonts.size());
    // No cut copy may be excused, whatever the length it was cut to.
    EXPECT_EQ(required[Damage::Cut], copies);
    // Most damage lands in a judged table; a few copies are hit in a directory or elsewhere.
    EXPECT_GT(required[Damage::ZeroedBlock], copies / 2) << hit_directory[Damage::ZeroedBlock];
    // Without these lower bounds the loop could skip nearly every copy and still pass.
    EXPECT_GT(required[Damage::BitFlips], copies / 2) << hit_directory[Damage::BitFlips];
}

// The real program, scanning a folder of cut copies and copies with a zeroed block, beside the intact font.
TEST(DamagedFonts, TheScanReportsCutAndZeroedCopies) {
    test_fonts::TempDir dir;
    const FontBytes intact = read_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    dir.write("intact.ttf", intact);
    FontBytes cut(intact.begin(), intact.begin() + intact.size() / 2);
    dir.write("cut.ttf", cut);
    // A block inside glyf, away from every directory.
    const auto [glyf, length] = test_fonts::table_range(intact, "glyf");
    // Leaves room for the block chosen below, which starts at most 4096 bytes into the table and
    // so ends at most 8192 bytes in.
    ASSERT_GT(length, 3 * 4096u);
    FontBytes zeroed = intact;
    // Rounds to a 4096-byte boundary of the file that lies after the start of glyf. If glyf began
    // at 10000, 14096 would round down to 12288 and the bytes up to 16383 would be zeroed.
    std::fill_n(zeroed.begin() + (glyf + 4096) / 4096 * 4096, 4096, 0);
    dir.write("zeroed.ttf", zeroed);

    const auto result =
        kernwell::testing::run_process({KERNWELL_BINARY, "invoke", "cmd_scan_fonts",
                                        nlohmann::json{{"customDir", dir.path().string()}}.dump()});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    std::map<std::string, std::optional<std::string>> reasons;
    const auto report = nlohmann::json::parse(result.out);
    // The intact font must be listed too, not just the damaged ones.
    ASSERT_EQ(report["fonts"].size(), 3u);
    for (const auto& f : report["fonts"])
        reasons[f["file_name"].get<std::string>()] =
            f["corruption_reason"].is_null()
                ? std::nullopt
                : std::optional<std::string>(f["corruption_reason"].get<std::string>());
    // Looking up a name that is absent would also give an empty reason, so the count checked above
    // matters for this line.
    EXPECT_EQ(reasons["intact.ttf"], std::nullopt);
    EXPECT_EQ(reasons["cut.ttf"], "Corrupted font tables: MalformedFont");
    // The file keeps its full length, so the checksum is what gives the change away, and the
    // reason must name the table that was hit.
    EXPECT_EQ(reasons["zeroed.ttf"], "Damaged font data: the glyf table does not match its checksum");
}

}  // namespace
}  // namespace kernwell

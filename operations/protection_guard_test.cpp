/*
 * Checks the guard against real distribution fonts, first through different spellings of one path
 * and then through mounts at a path in the test's own folder. Both tests clear the record's
 * is_protected flag, so that the path or the folder has to give the answer. The mount test also
 * runs a scan and an extraction, and needs the rights to mount.
 */
#include "operations/protection_guard.h"

#include <gtest/gtest.h>

#include "operations/extract.h"
#include "operations/operation_fixture.h"
#include "scanner/inspect.h"
#include "scanner/scan.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

TEST(MustStayInPlace, DistributionFontsUnderAnySpellingOfTheirPath) {
    TempDir dir;
    const fs::path system = system_fonts(1).front();
    // What follows "/usr/share/fonts", with its leading slash, so the cases can put another
    // spelling of that prefix before it.
    const std::string tail = system.native().substr(std::string("/usr/share/fonts").size());
    fs::create_symlink(system, dir / "link.ttf");
    const auto own = copy_fonts({system}, dir / "own").front();
    struct Case {
        std::string path;
        bool stays;
    };
    const Case cases[] = {
        {system.native(), true},
        {"/" + system.native(), true},
        {"/usr//share/fonts" + tail, true},
        {"/usr/share/../share/fonts" + tail, true},
        {(dir / "link.ttf").native(), true},
        {own, false},
    };
    for (const auto& c : cases) {
        FontRecord record = inspect_font(c.path);
        record.is_protected = false;  // the resolved path alone must decide
        // The copy in "own" holds the same font as the system file, so a made-up family name
        // leaves the path as the only difference between the cases.
        record.family_name = "Kernwell Test Family";
        EXPECT_EQ(must_stay_in_place(record, c.path), c.stays) << c.path;
    }
}

// The distribution's fonts reached through a mount at a path of the user's own: the scan, the guard, the
// destination check and an extraction all see them as protected.
TEST_F(OperationTest, DistributionFontsReachedThroughAMountAreProtected) {
    const std::string distribution = "Linux Distribution System Font";
    struct Case {
        std::string name;
        std::vector<std::string> mount;
        std::string dejavu;  // the DejaVu folder, under the mount point
    };
    const Case cases[] = {
        {"bind mount of the folder", {"--bind", "/usr/share/fonts"}, "truetype/dejavu"},
        {"bind mount of a folder in it", {"--bind", "/usr/share/fonts/truetype"}, "dejavu"},
        {"overlay over it",
         {"-t", "overlay", "overlay", "-o",
          "lowerdir=/usr/share/fonts,upperdir=" + (dir / "upper").native() +
              ",workdir=" + (dir / "work").native()},
         "truetype/dejavu"},
    };
    // An overlay mount needs its upper and work folders to exist beforehand.
    fs::create_directories(dir / "upper");
    fs::create_directories(dir / "work");
    const Untouched system({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    for (const auto& c : cases) {
        // Lives for one turn of the loop, so each case mounts on the same path after the one
        // before it has gone.
        const TestMount mount(c.mount, dir / "mounted");
        ASSERT_TRUE(mount.mounted()) << c.name << ": this test needs root (and overlayfs for the overlay)";
        const fs::path dejavu = dir / "mounted" / c.dejavu;
        const fs::path font = dejavu / "DejaVuSans.ttf";
        ASSERT_TRUE(fs::exists(font)) << c.name;

        const auto report = scan_fonts(dejavu.native());
        ASSERT_TRUE(report) << report.error();
        ASSERT_FALSE(report->fonts.empty());
        for (const auto& record : report->fonts)
            EXPECT_EQ(record.protection_reason, distribution) << c.name << ": " << record.path;

        FontRecord record = inspect_font(font);
        record.is_protected = false;  // the folder alone must decide
        EXPECT_TRUE(must_stay_in_place(record, font.native())) << c.name;
        // The test does not create "kw-export": the refusal has to come from a folder above it.
        EXPECT_TRUE(protected_folder_refusal(dejavu / "kw-export").has_value()) << c.name;

        auto copied = extract_unused_fonts({font.native()}, out, "copy", "flat");
        ASSERT_TRUE(copied) << copied.error();
        EXPECT_EQ(copied->skipped_protected_count, 1u) << c.name;
        EXPECT_FALSE(fs::exists(out / "DejaVuSans.ttf")) << c.name;
    }
    system.verify();
    // The same path is allowed once nothing is mounted there, so it was the mount that caused the
    // refusals above.
    EXPECT_FALSE(protected_folder_refusal(dir / "mounted").has_value())
        << "released: the folder is the user's";
}

}  // namespace
}  // namespace kernwell

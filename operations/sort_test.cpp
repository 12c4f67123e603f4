/*
 * Runs sort_fonts on real files and checks the outcome it returns, the snapshot it leaves and the
 * files on disk. The cases cover refusals, a walked source folder, a list of paths in move mode
 * and the copying of protected fonts. The fixture supplies the source and output folders, and
 * latest_snapshot() gives the tests the record to compare with the files.
 */
#include "operations/sort.h"

#include <gtest/gtest.h>

#include "operations/destination.h"
#include "operations/operation_fixture.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

using SortTest = OperationTest;

TEST_F(SortTest, RefusalsAfterTheDestinationIsMade) {
    // This regular file serves twice: as the parent of a destination that cannot be created, and
    // as a source that exists but is not a folder.
    write_bytes(dir / "blocker", "x");
    write_bytes(src / "readme.txt", "not a font");
    struct Case {
        std::vector<std::string> paths;
        std::optional<std::string> source;
        std::string destination;
        std::string error;
    };
    // In the last case the blank source makes the listed paths count, but one is missing and the
    // other is a folder, so nothing is left to sort.
    const Case cases[] = {
        {{},
         std::nullopt,
         (dir / "blocker/x").native(),
         "Cannot create destination directory: Not a directory (os error 20)"},
        {{}, std::nullopt, "   ", "No destination folder given for sorting."},
        {{},
         (dir / "nowhere").native(),
         out.native(),
         "Source folder does not exist: " + (dir / "nowhere").native()},
        {{},
         (dir / "blocker").native(),
         out.native(),
         "Source folder does not exist: " + (dir / "blocker").native()},
        {{}, src.native(), out.native(), "No valid font files found to sort."},
        {{(src / "missing.ttf").native(), src.native()},
         "  ",
         out.native(),
         "No valid font files found to sort."},
    };
    for (const auto& c : cases) {
        auto result = sort_fonts(c.paths, c.source, c.destination, "copy", "language");
        ASSERT_FALSE(result) << c.error;
        EXPECT_EQ(result.error(), c.error);
    }
    // The destination is created before the files are gathered, so it exists after these refusals,
    // with nothing in it.
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(SortTest, FolderWalkTakesOnlyRegularFontFiles) {
    const auto pool = fonts(1, dir / "pool");
    fs::create_directories(src);
    // The upper-case extension must still be taken as a font.
    fs::copy_file(pool[0], src / "Demo.TTF");
    write_bytes(src / "readme.txt", "text");
    // The link leads to a real font, so a walk that followed links would process two files instead
    // of one.
    fs::create_symlink(pool[0], src / "link.ttf");
    // The blanks around the source are trimmed before the walk, and the blank last argument falls
    // back to the default.
    auto result = sort_fonts({}, " " + src.native() + " ", out, "copy", "  ");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->action, "sort_copy");
    EXPECT_EQ(result->processed_count, 1u);
    const auto snapshot = latest_snapshot();
    EXPECT_TRUE(snapshot.id.ends_with("_sort_language")) << "blank organisation sorts by language";
    EXPECT_EQ(snapshot.action_label, "Sorted 1 fonts (language)");
    ASSERT_EQ(snapshot.entries.size(), 1u);
    EXPECT_EQ(snapshot.entries[0].original_path, (src / "Demo.TTF").native());
    EXPECT_TRUE(snapshot.entries[0].was_copy);
    EXPECT_TRUE(same_bytes(snapshot.entries[0].moved_to_path, pool[0]));
}

TEST_F(SortTest, ListedPathsMissingOnesUncountedCorruptedOnesFailed) {
    const auto paths = fonts(1);
    write_bytes(src / "broken.ttf", "not a font at all");
    // Of three paths, the missing one is dropped while gathering, the broken one opens but counts
    // as failed, and one is moved. "MOVE" shows that the mode is read without regard to case.
    auto result = sort_fonts({paths[0], (src / "missing.ttf").native(), (src / "broken.ttf").native()},
                             std::nullopt, out, "MOVE", "Family");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->action, "sort_move");
    EXPECT_EQ(result->processed_count, 1u);
    EXPECT_EQ(result->failed_count, 1u) << "the corrupted file; the missing one is not counted";
    EXPECT_TRUE(result->notes.empty());
    EXPECT_TRUE(fs::exists(src / "broken.ttf"));
    const auto snapshot = latest_snapshot();
    EXPECT_TRUE(snapshot.id.ends_with("_sort_Family")) << snapshot.id;
    EXPECT_EQ(snapshot.action_label, "Sorted 1 fonts (Family)");
    EXPECT_FALSE(snapshot.entries[0].was_copy);
    // Sorting by family puts the font exactly one folder below the destination.
    EXPECT_EQ(fs::path(snapshot.entries[0].moved_to_path).parent_path().parent_path(), out);
}

TEST_F(SortTest, CopyModeCopiesProtectedFontsToo) {
    const fs::path system = system_fonts(1).front();
    Untouched untouched({system});
    auto result = sort_fonts({system.native()}, std::nullopt, out, "copy", "flat");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->processed_count, 1u);
    EXPECT_EQ(result->skipped_protected_count, 0u);
    // "flat" adds no subfolder, so the copy lies directly in the destination under its own name.
    EXPECT_TRUE(same_bytes(out / system.filename(), system));
    untouched.verify();
}

}  // namespace
}  // namespace kernwell

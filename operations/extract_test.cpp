/*
 * Runs extractions on real files in a temporary tree and compares the result, the latest snapshot
 * and the bytes on disk. The fixture supplies the fonts, the source and output folders and the
 * snapshot helpers. Most tests read the font contents before the run and look for the same bytes
 * afterwards, wherever the files ended up. Some need root, because they freeze a folder or mount a
 * small volume.
 */
#include "operations/extract.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "operations/destination.h"
#include "operations/operation_fixture.h"
#include "operations/transfer.h"
#include "scanner/inspect.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

using ExtractTest = OperationTest;

TEST_F(ExtractTest, RefusalsBeforeAnyFileIsTouched) {
    const auto paths = fonts(2);
    const auto before = contents_of(paths);
    // A plain file where a folder is needed: creating "blocker/sub" then fails with error 20, the
    // only case here that gets past the checks and fails at creating the folder.
    write_bytes(dir / "blocker", "x");
    fs::create_directory_symlink("/usr/share/fonts", dir / "fonts-link");
    fs::create_directory_symlink("/etc", dir / "etc-link");
    // The message repeats the folder as the caller wrote it, even when a link or ".." is what
    // leads into the protected place.
    const auto refused = [](const std::string& folder, const char* why) {
        return fmt::format("The folder {} {}; Kernwell never writes there.", folder, why);
    };
    const std::string inside = "lies inside a protected system font folder";
    const std::string system = "is a system folder";
    // Climbs out of the test folder with "..": from a folder such as /tmp/x it ends in
    // /usr/share/fonts/kw-export. A check on the bare text of the path would miss it.
    const std::string detour = (dir / "../../usr/share/fonts/kw-export").native();
    struct Case {
        std::vector<std::string> paths;
        std::string destination;
        std::string error_start;
    };
    const Case cases[] = {
        {{}, out.native(), "No fonts selected for extraction."},
        {paths, "  \t ", "No destination folder given for extraction."},
        {paths, (dir / "blocker/sub").native(),
         "Failed creating output folder: Not a directory (os error 20)"},
        {paths, "/usr/share/fonts/kw-export", refused("/usr/share/fonts/kw-export", inside.c_str())},
        {paths, (dir / "fonts-link/kw-export").native(),
         refused((dir / "fonts-link/kw-export").native(), inside.c_str())},
        {paths, detour, refused(detour, inside.c_str())},
        {paths, "/etc/kw-export", refused("/etc/kw-export", system.c_str())},
        {paths, (dir / "etc-link").native(), refused((dir / "etc-link").native(), system.c_str())},
        {paths, "/", refused("/", system.c_str())},
    };
    for (const auto& c : cases) {
        auto result = extract_unused_fonts(c.paths, c.destination, "move", "flat");
        ASSERT_FALSE(result) << c.destination;
        EXPECT_EQ(result.error(), c.error_start);
    }
    EXPECT_EQ(contents_of(paths), before);
    // This holds for the "blocker" case too, where the recorded run had already started when the
    // folder could not be created.
    EXPECT_TRUE(snapshot_files().empty());
    EXPECT_FALSE(fs::exists("/usr/share/fonts/kw-export"));
    EXPECT_FALSE(fs::exists("/etc/kw-export"));
}

TEST_F(ExtractTest, MoveIntoLanguageAndFamilyFolders) {
    const auto paths = fonts(3);
    const auto before = contents_of(paths);
    // Spaces and a line break around the folder and mixed case in the mode must make no
    // difference.
    auto result = extract_unused_fonts(paths, "  " + out.native() + "\n", "MoVe", "language_family");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->action, "extract_move");
    EXPECT_EQ(result->processed_count, 3u);
    EXPECT_EQ(result->failed_count, 0u);
    EXPECT_EQ(result->destination_dir, out.native()) << "trimmed";
    const auto snapshot = latest_snapshot();
    EXPECT_EQ(result->snapshot_id, snapshot.id);
    EXPECT_TRUE(snapshot.id.starts_with("snap_") && snapshot.id.ends_with("_extract")) << snapshot.id;
    EXPECT_EQ(snapshot.action_label, "Extract 3 fonts to Glyphdock");
    EXPECT_EQ(snapshot.destination_dir, out.native());
    ASSERT_EQ(snapshot.entries.size(), 3u);
    // The entries follow the order of the given paths, so both lists can be walked with one index.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto& entry = snapshot.entries[i];
        EXPECT_EQ(entry.original_path, paths[i]);
        EXPECT_FALSE(entry.was_copy);
        EXPECT_FALSE(fs::exists(paths[i]));
        // The source is gone by now, so language and family are read from the moved file, and the
        // expected folder is built with the same naming function the operation uses.
        const FontRecord record = inspect_font(entry.moved_to_path);
        EXPECT_EQ(fs::path(entry.moved_to_path).parent_path(),
                  out / folder_name_for(record.primary_language) / folder_name_for(record.canonical_family));
    }
    expect_all_present(before, {out});
}

TEST_F(ExtractTest, FlatFolderNumbersEqualNames) {
    // The two fonts are made in a separate pool and then written under one shared name in two
    // folders, which makes them collide in a flat output folder.
    const auto fonts2 = fonts(2, dir / "pool");
    write_bytes(src / "a/Demo.otf", read_bytes(fonts2[0]));
    write_bytes(src / "b/Demo.otf", read_bytes(fonts2[1]));
    auto result = extract_unused_fonts({(src / "a/Demo.otf").native(), (src / "b/Demo.otf").native()}, out,
                                       "copy", "flat");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->action, "extract_copy");
    EXPECT_TRUE(same_bytes(out / "Demo.otf", fonts2[0]));
    // The second font gets a number and the first is not overwritten; comparing the bytes shows
    // which one got which name.
    EXPECT_TRUE(same_bytes(out / "Demo_1.otf", fonts2[1]));
    EXPECT_TRUE(fs::exists(src / "a/Demo.otf"));
    for (const auto& entry : latest_snapshot().entries) EXPECT_TRUE(entry.was_copy);
}

TEST_F(ExtractTest, SamePathTwiceAndPathsWithSpaces) {
    const auto paths = fonts(1);
    const auto before = contents_of(paths);
    // The first path moves. The second is the same path and no longer exists. The third has spaces
    // around it and is looked up exactly as written, since only the destination is trimmed.
    auto moved = extract_unused_fonts({paths[0], paths[0], " " + paths[0] + " "}, out, "move", "flat");
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->processed_count, 1u);
    EXPECT_EQ(moved->failed_count, 2u) << "gone the second time; not trimmed the third";
    EXPECT_TRUE(moved->notes.empty());
    expect_all_present(before, {out});

    const std::string back = (out / fs::path(paths[0]).filename()).native();
    // When copying, the source stays, so the same path succeeds twice and the second copy takes
    // the numbered name.
    auto copied = extract_unused_fonts({back, back}, dir / "copies", "copy", "flat");
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(copied->processed_count, 2u);
    const auto name = fs::path(back).filename();
    EXPECT_TRUE(fs::exists(dir / "copies" / name));
    EXPECT_TRUE(fs::exists(dir / "copies" / numbered_name(name.native(), 1)));
}

TEST_F(ExtractTest, FailedCopiesKeepEightNotes) {
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) {
        // A folder with a font's name passes the check for existence and fails only when its
        // content is to be read, so each of the ten gives a failure with a note.
        fs::create_directories(src / ("folder" + std::to_string(i) + ".ttf"));
        paths.push_back((src / ("folder" + std::to_string(i) + ".ttf")).native());
    }
    auto result = extract_unused_fonts(paths, out, "copy", "flat");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->failed_count, 10u);
    // The note cap limits the texts and not the counts: ten failures, eight notes.
    ASSERT_EQ(result->notes.size(), 8u);
    EXPECT_EQ(result->notes[0], "Copy failed for " + paths[0] + ": Is a directory (os error 21)");
    // Nothing was placed, so there is nothing to undo and no snapshot is named.
    EXPECT_EQ(result->snapshot_id, std::nullopt);
}

TEST_F(ExtractTest, UndeletableSourcesAreCopiedWithASummaryNote) {
    const auto paths = fonts(2);
    const auto before = contents_of(paths);
    // In an immutable folder files can be read but not removed, so each move turns into a copy.
    Immutable frozen(src);
    ASSERT_TRUE(frozen.ok()) << "cannot make a folder immutable here: this test needs root on ext4";
    auto result = extract_unused_fonts(paths, out, "move", "flat");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->processed_count, 2u);
    EXPECT_EQ(result->copied_fallback_count, 2u);
    ASSERT_FALSE(result->notes.empty());
    // The summary is the last note because it is added after the run has finished, with the final
    // number of fallbacks.
    EXPECT_EQ(
        result->notes.back(),
        "2 system-folder fonts were safely COPIED to your Glyphdock folder (the permissions of their folder "
        "do not let Kernwell remove files from it).");
    // The entries must say that these were copies, although the mode was "move": the originals are
    // still in place.
    for (const auto& entry : latest_snapshot().entries) EXPECT_TRUE(entry.was_copy);
    EXPECT_EQ(contents_of(paths), before);
}

TEST_F(ExtractTest, SnapshotFolderThatCannotBeCreatedRefusesBeforeTouchingAFile) {
    const auto paths = fonts(2);
    const auto before = contents_of(paths);
    // A plain file has the name of the snapshot folder, so that folder can't be created. Copying
    // is refused just like moving, since a copy must be undoable too.
    write_bytes(dir / "Kernwell_Backups", "a file in the way");
    for (const char* mode : {"move", "copy"}) {
        auto result = extract_unused_fonts(paths, out, mode, "flat");
        ASSERT_FALSE(result) << mode;
        EXPECT_EQ(
            result.error(),
            "Cannot record this operation for undo, so nothing was changed: Not a directory (os error 20)");
    }
    EXPECT_EQ(contents_of(paths), before);
    EXPECT_FALSE(fs::exists(out)) << "not even the export folder";
}

TEST_F(ExtractTest, FullDiskFailsTheFilesThatDoNotFitAndLosesNone) {
    // Only the destination is on the small volume; the sources lie elsewhere, so a font that
    // doesn't fit still has its original.
    SmallVolume volume("2M");
    ASSERT_TRUE(volume.mounted()) << "cannot mount a loop file system here: this test needs root";
    const auto paths = fonts(8, src, 300'000);
    const auto before = contents_of(paths);
    auto result = extract_unused_fonts(paths, volume.path() / "export", "move", "flat");
    ASSERT_TRUE(result) << result.error();
    EXPECT_GT(result->failed_count, 0u);
    // A full disk ends only the font that didn't fit. The loop goes on, so the two counts still
    // add up to all the paths.
    EXPECT_EQ(result->processed_count + result->failed_count, paths.size());
    ASSERT_FALSE(result->notes.empty());
    EXPECT_TRUE(result->notes[0].ends_with(": No space left on device (os error 28)")) << result->notes[0];
    // Each file in the export folder must match one original completely; a copy cut short by the
    // full disk would match none.
    for (const auto& [name, bytes] : tree_of(volume.path() / "export"))
        EXPECT_EQ(before.count(bytes), 1u) << name << " is a partial copy";
    expect_all_present(before, {src, volume.path() / "export"});
    // Failed fonts leave no entry behind, so an undo has exactly the placed ones to return.
    EXPECT_EQ(latest_snapshot().entries.size(), result->processed_count);
}

}  // namespace
}  // namespace kernwell

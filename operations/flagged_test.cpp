/*
 * Runs handle_flagged_fonts on real files in the fixture's folders and checks the outcome, the
 * snapshot and what is left on disk. The cases go from refused requests through plain archiving
 * and removal to sources that cannot be deleted, a pipe and a missing path. File contents are
 * often read before the call and compared afterwards, so a lost or altered font shows up even when
 * the counts are right. Two tests need a folder that can be made immutable and fail early without
 * one.
 */
#include "operations/flagged.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "operations/extract.h"
#include "operations/operation_fixture.h"
#include "operations/undo.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

using FlaggedTest = OperationTest;

TEST_F(FlaggedTest, RefusalsTouchNothing) {
    const auto paths = fonts(1);
    struct Case {
        std::string_view category;
        std::vector<std::string> paths;
        std::string action;
        std::string archive;
        bool confirm;
        std::string error;
    };
    const std::string block =
        "Safety block: permanent removal requires explicit user confirmation (confirm_permanent = true).";
    // The rows also fix the order of the checks. An empty list is refused even with confirmation
    // given, and an unconfirmed "REMOVE" with no archive folder gets the safety message, not the
    // folder one. A single space counts as no folder, because the value is trimmed before it is
    // tested.
    const Case cases[] = {
        {"Duplicates", {}, "archive", out.native(), false, "No Duplicates fonts selected."},
        {"Corrupted", {}, "remove", out.native(), true, "No Corrupted fonts selected."},
        {"Duplicates", paths, "remove", out.native(), false, block},
        {"Corrupted", {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}, "REMOVE", "", false, block},
        {"Duplicates", paths, "archive", " ", false, "No archive folder given."},
    };
    for (const auto& c : cases) {
        auto result = handle_flagged_fonts(c.category, c.paths, c.action, c.archive, c.confirm);
        ASSERT_FALSE(result) << c.action;
        EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_TRUE(fs::exists(paths[0]));
    // A refusal must come before the archive folder is created, not only before the first file is
    // moved.
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(FlaggedTest, ArchiveMovesIntoADatedFolderWithASnapshot) {
    const auto paths = fonts(3);
    const auto before = contents_of(paths);
    // The spaces around the folder must be trimmed off; otherwise the parent folder compared below
    // would not equal out.
    auto result = handle_flagged_fonts("Corrupted", paths, "archive", " " + out.native() + " ", false);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->action, "archive");
    EXPECT_EQ(result->processed_count, 3u);
    const std::string folder = fs::path(result->destination_dir).filename();
    // An assertion and not an expectation, because the substr below relies on this prefix and
    // throws when the name is shorter.
    ASSERT_TRUE(folder.starts_with("Corrupted_")) << folder;
    const std::string stamp = folder.substr(std::string("Corrupted_").size());
    EXPECT_EQ(stamp.size(), 15u) << stamp;
    EXPECT_EQ(fs::path(result->destination_dir).parent_path(), out);
    // The id must carry the folder's own stamp, with the category in lower case.
    EXPECT_EQ(result->snapshot_id, "snap_" + stamp + "_corrupted");
    const auto snapshot = latest_snapshot();
    EXPECT_EQ(snapshot.id, *result->snapshot_id);
    EXPECT_EQ(snapshot.action_label, "Archived 3 Corrupted fonts");
    EXPECT_EQ(snapshot.destination_dir, result->destination_dir);
    // Entries are expected in the order of the input paths, and each file keeps its own name
    // inside the dated folder.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_FALSE(fs::exists(paths[i]));
        EXPECT_EQ(snapshot.entries[i].moved_to_path,
                  (fs::path(result->destination_dir) / fs::path(paths[i]).filename()).native());
    }
    // Compares with the contents read before the move, so the fonts must have arrived whole.
    expect_all_present(before, {out});
}

TEST_F(FlaggedTest, RemovalDeletesWithoutSnapshot) {
    const auto paths = fonts(2);
    // Mixed case is accepted as removal, and an empty archive folder is no error here, since that
    // check applies to archiving only.
    auto result = handle_flagged_fonts("Duplicates", paths, "Remove", "", true);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->action, "remove");
    EXPECT_EQ(result->processed_count, 2u);
    EXPECT_EQ(result->snapshot_id, std::nullopt);
    EXPECT_EQ(result->destination_dir, "");
    EXPECT_FALSE(fs::exists(paths[0]) || fs::exists(paths[1]));
    EXPECT_TRUE(snapshot_files().empty());
}

TEST_F(FlaggedTest, UndeletableFilesGiveEightRemovalNotesNamingTheFile) {
    const auto pool = fonts(1);
    std::vector<std::string> paths;
    // Nine files are one more than the cap of eight notes: the failed count must reach 9 while the
    // notes stop at 8.
    for (int i = 0; i < 9; ++i) {
        const auto path = src / ("Font" + std::to_string(i) + ".ttf");
        fs::copy_file(pool[0], path);
        paths.push_back(path.native());
    }
    const auto before = contents_of(paths);
    // An immutable folder refuses deletion even to root, whom plain permission bits would not
    // stop. It has to be frozen after the files are copied in, because it takes no new entries
    // either.
    Immutable frozen(src);
    ASSERT_TRUE(frozen.ok()) << "cannot make a folder immutable here: this test needs root on ext4";
    auto result = handle_flagged_fonts("Duplicates", paths, "remove", "", true);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->failed_count, 9u);
    ASSERT_EQ(result->notes.size(), 8u);
    EXPECT_EQ(
        result->notes[0],
        "Could not remove Font0.ttf (Operation not permitted (os error 1)). Check the permissions of the "
        "folder that holds it.");
    EXPECT_EQ(contents_of(paths), before);
}

TEST_F(FlaggedTest, ArchiveOfUndeletableFilesKeepsThemAndNotesTheCopies) {
    const auto paths = fonts(2);
    const auto before = contents_of(paths);
    Immutable frozen(src);
    ASSERT_TRUE(frozen.ok()) << "cannot make a folder immutable here: this test needs root on ext4";
    auto result = handle_flagged_fonts("Duplicates", paths, "archive", out, false);
    ASSERT_TRUE(result) << result.error();
    // A file that could only be copied still counts as processed, so both counts are 2 for the
    // same two files.
    EXPECT_EQ(result->processed_count, 2u);
    EXPECT_EQ(result->copied_fallback_count, 2u);
    ASSERT_EQ(result->notes.size(), 1u);
    EXPECT_EQ(result->notes[0],
              "2 files were archived as copies because the permissions of their source folder do not let "
              "Kernwell remove them.");
    // The snapshot has to mark the entries as copies, so that undo can tell them from moved files
    // and delete them instead of moving them back.
    for (const auto& entry : latest_snapshot().entries) EXPECT_TRUE(entry.was_copy);
    EXPECT_EQ(contents_of(paths), before);

    // The source folder is still frozen here, so undo can succeed only by leaving the sources
    // alone and deleting the archived copies.
    auto undone = undo_last_operation();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(undone->processed_count, 2u);
    EXPECT_TRUE(tree_of(result->destination_dir).empty()) << "the copies are deleted";
    EXPECT_EQ(contents_of(paths), before) << "the sources stay";
}

// Opening a pipe for reading would wait for a writer: every operation refuses it at once and leaves it.
TEST_F(FlaggedTest, APipeNamedLikeAFontIsRefusedWithoutWaiting) {
    const auto fonts_before = fonts(1);
    const fs::path pipe = src / "pipe.ttf";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The pipe comes first so that the font after it proves that the run goes on past a refused
    // file: one failed, one processed.
    const std::vector<std::string> paths = {pipe.native(), fonts_before[0]};
    const auto archived = handle_flagged_fonts("Corrupted", paths, "archive", out, false);
    ASSERT_TRUE(archived) << archived.error();
    EXPECT_EQ(archived->processed_count, 1u);
    EXPECT_EQ(archived->failed_count, 1u);
    ASSERT_EQ(archived->notes.size(), 1u);
    // Archive and extract notes give the full path, while the removal note further down gives only
    // the file name.
    EXPECT_EQ(archived->notes[0], "Copy failed for " + pipe.native() + ": Invalid argument (os error 22)");
    EXPECT_TRUE(fs::is_fifo(pipe));

    // The archive run left the pipe where it was, so the same path serves for the extract and the
    // removal.
    const auto extracted = extract_unused_fonts({pipe.native()}, out, "move", "flat");
    ASSERT_TRUE(extracted) << extracted.error();
    EXPECT_EQ(extracted->failed_count, 1u);
    EXPECT_EQ(extracted->notes, std::vector<std::string>{"Copy failed for " + pipe.native() +
                                                         ": Invalid argument (os error 22)"});
    EXPECT_TRUE(fs::is_fifo(pipe));

    const auto removed = handle_flagged_fonts("Corrupted", {pipe.native()}, "remove", "", true);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed->processed_count, 0u);
    EXPECT_EQ(removed->failed_count, 1u);
    EXPECT_EQ(removed->notes,
              std::vector<std::string>{"Could not remove pipe.ttf (Invalid argument (os error 22)). Check "
                                       "the permissions of the folder that holds it."});
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST_F(FlaggedTest, MissingPathsFailWithoutNotes) {
    // The path is found missing before an open is tried, so the file counts as failed and no note
    // is written.
    auto result = handle_flagged_fonts("Duplicates", {(src / "gone.ttf").native()}, "archive", out, false);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->failed_count, 1u);
    EXPECT_TRUE(result->notes.empty());
    EXPECT_EQ(result->snapshot_id, std::nullopt);
    // The outcome still names the folder it would have used, although nothing was moved and no
    // snapshot exists.
    EXPECT_FALSE(fs::exists(result->destination_dir))
        << "the dated folder is created by the first transfer only";
}

}  // namespace
}  // namespace kernwell

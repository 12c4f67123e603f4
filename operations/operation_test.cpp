/*
 * Runs extraction, archiving and sorting through one table, so that the same progress and stop
 * checks apply to all three. Each call gets an OperationProgress, whose counters are compared with
 * the result and with the files on disk. Undo is checked in the same way, both run to its end and
 * stopped before its first file.
 */
#include "operations/operation.h"

#include <functional>

#include <gtest/gtest.h>

#include "operations/extract.h"
#include "operations/flagged.h"
#include "operations/operation_fixture.h"
#include "operations/sort.h"
#include "operations/undo.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

using ProgressTest = OperationTest;

// Gives the three operations one call shape: the paths, the destination and the optional progress.
// The name also serves as subfolder and as failure label.
struct Run {
    const char* name;
    std::function<OperationOutcome(const std::vector<std::string>&, const fs::path&, OperationProgress*)>
        call;
};

const Run kRuns[] = {
    {"extract",
     [](auto& paths, auto& out, auto* p) { return extract_unused_fonts(paths, out, "move", "flat", p); }},
    {"archive", [](auto& paths, auto& out,
                   auto* p) { return handle_flagged_fonts("Duplicates", paths, "archive", out, false, p); }},
    {"sort",
     [](auto& paths, auto& out, auto* p) { return sort_fonts(paths, std::nullopt, out, "move", "flat", p); }},
};

TEST_F(ProgressTest, CountsEveryFileAndNamesTheFoldersItChanged) {
    for (const auto& run : kRuns) {
        // fonts() passes over names already present in its folder, so a folder per run lets each
        // run draw on the same installed fonts.
        const auto folder = src / run.name;
        const auto paths = fonts(3, folder);
        OperationProgress progress;
        auto result = run.call(paths, out / run.name, &progress);
        ASSERT_TRUE(result) << run.name << ": " << result.error();
        EXPECT_EQ(progress.total.load(), 3u) << run.name;
        EXPECT_EQ(progress.done.load(), 3u) << run.name;
        EXPECT_EQ(result->processed_count, 3u) << run.name;
        const auto& changed = result->changed_folders;
        EXPECT_NE(std::find(changed.begin(), changed.end(), folder.native()), changed.end()) << run.name;
        // Read from the snapshot because the operation may choose a folder below the one it was
        // given.
        const fs::path written = fs::path(latest_snapshot().entries.front().moved_to_path).parent_path();
        EXPECT_NE(std::find(changed.begin(), changed.end(), written.native()), changed.end()) << run.name;

        // Undone inside the loop, while this run's snapshot is still the latest one.
        OperationProgress undo_progress;
        auto undone = undo_last_operation(&undo_progress);
        ASSERT_TRUE(undone) << run.name << ": " << undone.error();
        EXPECT_EQ(undo_progress.total.load(), 3u);
        EXPECT_EQ(undo_progress.done.load(), 3u);
        EXPECT_EQ(undone->processed_count, 3u);
        EXPECT_NE(std::find(undone->changed_folders.begin(), undone->changed_folders.end(), folder.native()),
                  undone->changed_folders.end())
            << run.name;
        for (const auto& path : paths) EXPECT_TRUE(fs::exists(path)) << path;
    }
}

TEST_F(ProgressTest, AStopBeforeTheFirstFileTouchesNothing) {
    for (const auto& run : kRuns) {
        const auto paths = fonts(2, src / run.name);
        const auto before = contents_of(paths);
        OperationProgress progress;
        // Set before the call, so the request is already there when the operation looks for the
        // first time. The total is still published as 2 while done stays 0.
        progress.stop = true;
        auto result = run.call(paths, out / run.name, &progress);
        ASSERT_TRUE(result) << run.name << ": " << result.error();
        EXPECT_EQ(progress.total.load(), 2u);
        EXPECT_EQ(progress.done.load(), 0u);
        EXPECT_EQ(result->processed_count, 0u);
        // With no file moved there is nothing to undo, hence no snapshot id and, after the loop,
        // no snapshot file.
        EXPECT_EQ(result->snapshot_id, std::nullopt);
        ASSERT_FALSE(result->notes.empty()) << run.name;
        EXPECT_EQ(result->notes.back(),
                  "Stopped on request after 0 of 2 files; the others were not touched.");
        EXPECT_EQ(contents_of(paths), before);
    }
    EXPECT_TRUE(snapshot_files().empty());
}

TEST_F(ProgressTest, AStoppedUndoKeepsItsSnapshotForTheNextUndo) {
    const auto paths = fonts(2);
    auto moved = extract_unused_fonts(paths, out, "move", "flat");
    ASSERT_TRUE(moved) << moved.error();
    OperationProgress progress;
    progress.stop = true;
    auto stopped = undo_last_operation(&progress);
    ASSERT_TRUE(stopped) << stopped.error();
    EXPECT_EQ(stopped->processed_count, 0u);
    // The same id as the move returned: the stopped undo has not used up its snapshot.
    EXPECT_EQ(latest_snapshot().id, *moved->snapshot_id);
    // Without a progress there is no stop request, so this undo handles both files.
    auto undone = undo_last_operation();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(undone->processed_count, 2u);
    for (const auto& path : paths) EXPECT_TRUE(fs::exists(path)) << path;
}

}  // namespace
}  // namespace kernwell

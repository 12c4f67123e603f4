// Operations and undo on disks that refuse to be written: an immutable snapshot folder, a full one, a full
// disk under the fonts' own folder during undo. No font is lost and every font stays undoable.

#include <gtest/gtest.h>

#include "operations/extract.h"
#include "operations/operation_fixture.h"
#include "operations/sort.h"
#include "operations/undo.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

// Fills the volume to its last block; removing the filler gives the space back.
fs::path fill(const fs::path& volume) {
    const auto filler = volume / "filler";
    std::ofstream out(filler, std::ios::binary);
    // Blocks of 64 KiB are written until the stream fails, which is the expected way out of the
    // loop. That can leave a gap smaller than one block, so 64 files of 1 KiB follow to use it up;
    // those that no longer fit fail silently.
    const std::string block(1 << 16, 'x');
    while (out.write(block.data(), block.size())) {
    }
    out.close();
    for (int i = 0; i < 64; ++i)
        std::ofstream(volume / ("tail" + std::to_string(i))) << std::string(1024, 'y');
    // Only the filler's path is returned. The tail files stay behind, so a caller that wants a
    // little room can delete some of them by name.
    return filler;
}

using DiskFaultTest = OperationTest;

TEST_F(DiskFaultTest, AnImmutableSnapshotFolderRefusesBeforeAnyFileIsTouched) {
    const auto paths = fonts(3);
    const auto before = contents_of(paths);
    // This copy run also leaves a snapshot, which gives the test an earlier operation to compare
    // with after each refusal.
    ASSERT_TRUE(extract_unused_fonts({paths[0]}, out, "copy", "flat")) << "a first run leaves the lock file";
    const auto earlier = latest_snapshot();
    // Both ways into the folder must refuse: with the lock file already there, and with it gone so
    // that it would have to be created. The removal has to come before the folder is frozen, and
    // the guard of the first round ends with its scope, so the second round can still delete the
    // file.
    for (const bool lock_file_exists : {true, false}) {
        if (!lock_file_exists) fs::remove(snapshot_dir() / ".kernwell-operation.lock");
        Immutable frozen(snapshot_dir());
        ASSERT_TRUE(frozen.ok()) << "cannot make a folder immutable here: this test needs root on ext4";
        auto moved = extract_unused_fonts(paths, dir / "export", "move", "flat");
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error(),
                  "Cannot record this operation for undo, so nothing was changed: Operation not permitted "
                  "(os error 1)");
        EXPECT_EQ(contents_of(paths), before);
        // The export folder is missing because the recorded run is started before the output
        // folder is created.
        EXPECT_FALSE(fs::exists(dir / "export"));
        EXPECT_EQ(latest_snapshot().id, earlier.id) << "the defaults still name the operation that happened";
    }
}

TEST_F(DiskFaultTest, AFullSnapshotDiskStopsTheMoveAndItsRecordBecomesASnapshotLater) {
    SmallVolume volume("1M");
    ASSERT_TRUE(volume.mounted()) << "cannot mount a loop file system here: this test needs root";
    const auto paths = fonts(150, src, 1);
    const auto before = contents_of(paths);
    // The fonts exist before the home changes and stay in the usual source folder, so it is the
    // record that runs out of room and not the fonts or their copies.
    HomeGuard home(volume.path());
    fs::create_directories(snapshot_dir());
    const auto filler = fill(volume.path());
    // Four tail files of 1 KiB each are given back: enough for the journal to begin, too little
    // for 150 entries.
    for (int i = 0; i < 4; ++i)
        fs::remove(volume.path() / ("tail" + std::to_string(i)));  // room for a few entries

    auto result = extract_unused_fonts(paths, out, "move", "flat");
    ASSERT_TRUE(result) << "the journal's first lines fit in the room left: " << result.error();
    EXPECT_LT(result->processed_count, paths.size()) << "the record ran out of room before the last file";
    EXPECT_GT(result->failed_count, 0u);
    const bool recorded =
        std::any_of(result->notes.begin(), result->notes.end(),
                    [](const std::string& note) { return note.starts_with("Could not record "); });
    EXPECT_TRUE(recorded) << result->notes.front();
    // Where the room ends decides the outcome, so both are accepted: either no snapshot could be
    // written and the last note says the journal becomes one later, or the returned id names a
    // snapshot file that exists.
    if (!result->snapshot_id) {
        ASSERT_FALSE(result->notes.empty());
        EXPECT_TRUE(result->notes.back().find("becomes the snapshot the next time Kernwell runs") !=
                    std::string::npos)
            << result->notes.back();
    } else {
        EXPECT_TRUE(fs::exists(snapshot_dir() / (*result->snapshot_id + ".json")));
    }
    // Before any recovery each font must already be found, either still at its source or in the
    // output folder.
    expect_all_present(before, {src, out});

    // The space must come back before the undo, which has to work from whatever record the
    // interrupted run left.
    fs::remove(filler);
    auto undone = undo_last_operation();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(undone->failed_count, 0u);
    EXPECT_EQ(contents_of(paths), before) << "every font is back at its path";
}

TEST_F(DiskFaultTest, UndoOnAFullDiskKeepsEveryEntryUntilThereIsRoom) {
    SmallVolume volume("4M");
    ASSERT_TRUE(volume.mounted()) << "cannot mount a loop file system here: this test needs root";
    // Twelve fonts of 40 to 80 kB: together a sixth of the volume, so every one fits back once there is room.
    const auto paths =
        named_fonts({"DavidCLM-Bold.otf", "DavidCLM-BoldItalic.otf", "DavidCLM-Medium.otf",
                     "DavidCLM-MediumItalic.otf", "FrankRuehlCLM-Bold.ttf", "FrankRuehlCLM-BoldOblique.ttf",
                     "FrankRuehlCLM-Medium.ttf", "FrankRuehlCLM-MediumOblique.ttf", "KeterYG-Bold.ttf",
                     "KeterYG-BoldOblique.ttf", "ShofarDemi-Bold.ttf", "ShofarDemi-BoldOblique.ttf"},
                    volume.path() / "fonts");
    ASSERT_EQ(paths.size(), 12u);
    const auto before = contents_of(paths);
    auto moved = extract_unused_fonts(paths, out, "move", "flat");
    ASSERT_TRUE(moved) << moved.error();
    ASSERT_EQ(moved->processed_count, paths.size());
    // The volume is filled only after the move has emptied the fonts' folder, so the room the
    // fonts had is taken and the undo can't put all of them back.
    const auto filler = fill(volume.path());

    auto full = undo_last_operation();
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->processed_count + full->failed_count, paths.size());
    ASSERT_GT(full->failed_count, 0u);
    EXPECT_TRUE(full->notes.front().ends_with("No space left on device (os error 28)"))
        << full->notes.front();
    EXPECT_TRUE(full->notes.back().find("the next undo tries them again") != std::string::npos)
        << full->notes.back();
    // Entries leave the snapshot as their fonts return. If 5 of the 12 fit, 7 entries remain, and
    // the second undo must then process exactly 7.
    EXPECT_EQ(latest_snapshot().entries.size(), full->failed_count) << "the snapshot keeps what is still out";
    expect_all_present(before, {volume.path() / "fonts", out});

    fs::remove(filler);
    auto again = undo_last_operation();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->failed_count, 0u);
    EXPECT_EQ(again->processed_count, full->failed_count);
    EXPECT_EQ(contents_of(paths), before);
    // A snapshot with nothing left to undo is removed, so an empty folder shows that the second
    // undo finished the work.
    EXPECT_TRUE(snapshot_files().empty());
}

}  // namespace
}  // namespace kernwell

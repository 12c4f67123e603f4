// What every copying or moving operation records and keeps: paths exactly as they are, and each font's times
// and permission bits, through the copy, the move and the undo.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "core/file_status.h"
#include "core/text.h"
#include "operations/extract.h"
#include "operations/operation_fixture.h"
#include "operations/recorded_run.h"
#include "operations/snapshot_format.h"
#include "operations/sort.h"
#include "operations/undo.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

using RecordedRunTest = OperationTest;

// Raw timespec values, so that a copy which loses only the nanoseconds still compares as
// different.
struct Times {
    timespec access;
    timespec modified;
    mode_t mode;
};

// Follows links, so it reports on the file a link leads to. When stat fails, the expectation
// records the path and the zeroed struct is returned, so the caller carries on.
Times times_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type and keeps the permission, set-id and sticky bits: a regular
    // file's 0100640 becomes 0640, which compares directly with the value given to chmod.
    return {st.st_atim, st.st_mtim, st.st_mode & 07777};
}

// Takes the times with stat and reads no content, because a read could itself move the access time
// being checked. Expectations rather than assertions let one run show all the fields that differ.
void expect_same_times(const fs::path& path, const Times& expected) {
    const Times found = times_of(path);
    EXPECT_EQ(found.modified.tv_sec, expected.modified.tv_sec) << path;
    EXPECT_EQ(found.modified.tv_nsec, expected.modified.tv_nsec) << path;
    EXPECT_EQ(found.access.tv_sec, expected.access.tv_sec) << path;
    EXPECT_EQ(found.access.tv_nsec, expected.access.tv_nsec) << path;
    EXPECT_EQ(found.mode, expected.mode) << path;
}

// Runs the same two fonts through a copy, its undo, a move and its undo. The values have to
// survive two transfers in the move's case: out to the destination and back to the original path.
TEST_F(RecordedRunTest, CopyMoveAndUndoKeepTimesAndPermissionBits) {
    const auto paths = fonts(2);
    // Distinct times a year apart, with nanoseconds, and unusual bits: nothing may be taken from the clock.
    const Times set[] = {{{1'600'000'000, 123'456'789}, {1'500'000'000, 987'654'321}, 0640},
                         {{1'650'000'000, 1}, {1'550'000'000, 999'999'999}, 0604}};
    // Font i takes set[i] throughout the test, so the number of fonts asked for must not exceed
    // the entries in set.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        ASSERT_EQ(::chmod(paths[i].c_str(), set[i].mode), 0);
        // utimensat takes the access time first and the modification time second.
        const timespec both[2] = {set[i].access, set[i].modified};
        ASSERT_EQ(::utimensat(AT_FDCWD, paths[i].c_str(), both, 0), 0);
    }

    auto copied = extract_unused_fonts(paths, out / "copies", "copy", "flat");
    ASSERT_TRUE(copied) << copied.error();
    for (std::size_t i = 0; i < paths.size(); ++i)
        expect_same_times(out / "copies" / fs::path(paths[i]).filename(), set[i]);
    // The undo of a copy must leave the sources alone: the next loop sets times on those same
    // paths and stops the test if one is missing.
    ASSERT_TRUE(undo_last_operation());

    // Reading the sources for the copy may have moved their access times on: set them again.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const timespec both[2] = {set[i].access, set[i].modified};
        ASSERT_EQ(::utimensat(AT_FDCWD, paths[i].c_str(), both, 0), 0);
    }
    auto moved = extract_unused_fonts(paths, out / "moved", "move", "flat");
    ASSERT_TRUE(moved) << moved.error();
    // Checked before the times, so that a font that was not moved shows up as a wrong count and
    // not as a failed stat further down.
    ASSERT_EQ(moved->processed_count, paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i)
        expect_same_times(out / "moved" / fs::path(paths[i]).filename(), set[i]);
    auto undone = undo_last_operation();
    ASSERT_TRUE(undone) << undone.error();
    ASSERT_EQ(undone->processed_count, paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) expect_same_times(paths[i], set[i]);
}

// Goes through extract, undo, sort, undo, and last an undo of a handwritten snapshot. Each undo
// puts the plain font back, so the next step starts from the same two files.
TEST_F(RecordedRunTest, AFolderNameThatIsNotUtf8IsNeitherMovedNorInventedByUndo) {
    // The byte E9 would open a three-byte UTF-8 sequence, but the name ends there, so the name is
    // invalid as UTF-8 while still being a legal file name on Linux.
    const fs::path odd = src / "caf\xe9";  // Latin-1, not UTF-8
    const auto odd_font = fonts(1, odd).front();
    // A font with an ordinary path in the same run shows that the bad name costs only its own file
    // and not the whole operation.
    const auto plain_font = fonts(1, src / "plain", 20'000).front();
    const std::string note =
        "Invalid source path (a folder name is not UTF-8): " + path_text(fs::path(odd_font));
    // Makes sure the expected note really carries the replacement character (EF BF BD), since the
    // comparisons below take their text from the same path_text call.
    ASSERT_NE(note.find("caf\xEF\xBF\xBD"), std::string::npos) << "the note shows the name with U+FFFD";

    auto extracted = extract_unused_fonts({odd_font, plain_font}, out / "x", "move", "flat");
    ASSERT_TRUE(extracted) << extracted.error();
    EXPECT_EQ(extracted->processed_count, 1u);
    EXPECT_EQ(extracted->failed_count, 1u);
    EXPECT_EQ(extracted->notes, std::vector<std::string>{note});
    EXPECT_TRUE(fs::exists(odd_font)) << "left where it is";
    ASSERT_TRUE(undo_last_operation());

    // This time the operation gets the source folder instead of a list of paths, and it must end
    // with the same counts and the very same note.
    auto sorted = sort_fonts({}, src.native(), (out / "sorted").native(), "move", "flat");
    ASSERT_TRUE(sorted) << sorted.error();
    EXPECT_EQ(sorted->processed_count, 1u);
    EXPECT_EQ(sorted->failed_count, 1u);
    EXPECT_EQ(sorted->notes, std::vector<std::string>{note});
    EXPECT_TRUE(fs::exists(odd_font));
    ASSERT_TRUE(undo_last_operation());
    EXPECT_TRUE(fs::exists(plain_font));

    // A snapshot that holds the replaced name (an older version, or a crafted file) restores nothing into a
    // folder that would only now be created under that name.
    const auto moved = out / "x" / "kept.ttf";
    write_bytes(moved, read_bytes(plain_font));
    // Here U+FFFD is truly part of the recorded text, so the path is valid UTF-8 and only the
    // missing folder together with that character can give the name away.
    const std::string replaced = (src / "gone-caf\xEF\xBF\xBD" / "kept.ttf").native();
    // The false marks the entry as moved, not copied, so undo has to try to put the file back at
    // the replaced path.
    ASSERT_TRUE(write_snapshot({"zzz",
                                "Extract 1 fonts to Glyphdock",
                                "2024-01-02T03:04:05+00:00",
                                (out / "x").native(),
                                {{replaced, moved.native(), false}}}));
    auto undone = undo_last_operation();
    // An entry that cannot be restored is counted and noted, while the undo as a whole still
    // returns a result.
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(undone->failed_count, 1u);
    EXPECT_EQ(undone->notes.front(),
              "Could not restore " + replaced + ": its folder is gone and its name was not recorded exactly");
    EXPECT_FALSE(fs::exists(fs::path(replaced).parent_path()));
    // The refused file stays where the operation had put it, so its content is not lost.
    EXPECT_TRUE(fs::exists(moved));
}

// Another program changes a source after it was copied and before it is deleted: the file now at the path is
// never deleted, the copy keeps what was read, and the note says so.
TEST_F(RecordedRunTest, ASourceChangedBeforeItsDeleteIsKept) {
    // One font for each case below, matched by index: paths[i] undergoes cases[i]. A new case
    // needs another font here.
    const auto paths = fonts(4);
    // Read before the run, because the copies must match the content from before the changes and
    // the sources will no longer show it.
    const auto before = contents_of(paths);
    const auto other = fonts(1, dir / "other", 20'000).front();
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool stands;  // a file stands at the path afterwards
    };
    // The cases differ in what a check could notice: another file under the same name, the same
    // file grown longer, a link in place of the file, and no file at all.
    const Case cases[] = {
        {"renamed over",
         [&](const fs::path& p) { write_bytes(dir / "new", "a new file"), fs::rename(dir / "new", p); },
         true},
        {"rewritten in place", [](const fs::path& p) { std::ofstream(p, std::ios::app) << "more"; }, true},
        {"replaced by a link", [&](const fs::path& p) { fs::remove(p), fs::create_symlink(other, p); }, true},
        {"moved away", [&](const fs::path& p) { fs::rename(p, dir / "moved-away.ttf"); }, false},
    };
    std::vector<std::string> changed(paths.size());
    OperationProgress progress;
    // The changes are made from inside the move, once the copies exist and before the sources go,
    // which is the interval the same-file check has to cover.
    progress.before_sources_deleted = [&] {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            cases[i].change(paths[i]);
            // Remembers what stands at the path right after the change, to compare after the move.
            // For the link this reads the font it points to, so damage to that font would show as
            // well.
            if (cases[i].stands) changed[i] = read_bytes(paths[i]);
        }
    };
    auto moved = extract_unused_fonts(paths, out, "move", "flat", &progress);
    ASSERT_TRUE(moved) << moved.error();
    // All four count as processed because their copies were made, and all four also count as
    // fallback copies because no source was deleted by the move.
    EXPECT_EQ(moved->processed_count, paths.size());
    EXPECT_EQ(moved->copied_fallback_count, paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (cases[i].stands) {
            // symlink_status looks at the link itself, so the link case passes only if something
            // still stands at the path, whatever has become of its target.
            ASSERT_TRUE(fs::exists(fs::symlink_status(paths[i]))) << cases[i].what;
            EXPECT_TRUE(read_bytes(paths[i]) == changed[i]) << cases[i].what << ": the new file is untouched";
        }
        EXPECT_NE(std::find(moved->notes.begin(), moved->notes.end(),
                            paths[i] + " changed while it was being moved, so it was left in place; the copy "
                                       "holds the content that was read."),
                  moved->notes.end())
            << cases[i].what;
    }
    EXPECT_TRUE(tree_of(out).size() == paths.size());
    expect_all_present(before, {out});
    // An entry whose source was not deleted must be recorded as a copy, so that undo does not
    // treat it as a file to bring back.
    for (const auto& entry : latest_snapshot().entries) EXPECT_TRUE(entry.was_copy) << entry.original_path;
}

// A record may hold no more than a reader accepts: the move stops at the first file it cannot hold, before
// touching it, and what was recorded is undone whole.
TEST_F(RecordedRunTest, AFullRecordStopsTheMoveAtTheFirstFileItCannotHold) {
    const auto paths = fonts(6);
    const auto before = contents_of(paths);
    // The limit is the frame plus exactly the first three entries. With six fonts, entries 0 to 2
    // fit, the entry for paths[3] does not, and the two after it are never recorded.
    std::size_t limit = snapshot_frame_bytes(out.native());
    for (std::size_t i = 0; i < 3; ++i)
        limit += entry_text_bytes({paths[i], (out / fs::path(paths[i]).filename()).native(), false});
    Tally tally(6);
    auto run =
        RecordedRun::start({{"snap_20240102_030405_extract", "Extract ", " fonts to Glyphdock", out.native()},
                            out,
                            true,
                            nullptr,
                            limit});
    ASSERT_TRUE(run) << run.error();
    // The loop deliberately goes on after the record is full without asking recording(), so the
    // counts below also show that later calls to place change nothing and count nothing.
    for (const auto& path : paths) {
        auto source = run->open(path, tally);
        ASSERT_TRUE(source) << path;
        // The empty relative path puts the copy directly in the root folder, which is the target
        // path used to work out the limit. The opened source is handed over, so it must not be
        // used after this call.
        run->place(std::move(*source), "", path, tally);
    }
    // Outcomes are counted when a batch settles, and finish settles the last one, so the tally is
    // complete only after this call.
    const auto id = run->finish("snap_20240102_030405_extract", tally);
    ASSERT_TRUE(id);
    EXPECT_FALSE(run->recording());
    EXPECT_EQ(tally.result().processed_count, 3u);
    // One failure, not three: only the file that met the limit is counted, and its note speaks for
    // the files after it.
    EXPECT_EQ(tally.result().failed_count, 1u);
    ASSERT_EQ(tally.result().notes.size(), 1u);
    EXPECT_EQ(tally.result().notes[0], "The undo record of this operation is full, so " + paths[3] +
                                           " and the files after it were not touched; run the operation "
                                           "again for them.");
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(fs::exists(paths[i]), i >= 3) << paths[i];
    const auto file = snapshot_dir() / (*id + ".json");
    // At most the limit rather than equal to it, since the size kept during the run is an upper
    // bound on the text.
    EXPECT_LE(fs::file_size(file), limit);
    EXPECT_EQ(read_snapshot(file).value().entries.size(), 3u);

    auto undone = undo_last_operation();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(undone->processed_count, 3u);
    expect_all_present(before, {src});
    EXPECT_TRUE(tree_of(out).empty());
}

// Searches for a part of a note, so that a test can check a cause without spelling out the paths
// around it, or check that the cause is absent.
bool has_note_containing(const OperationResult& result, const std::string& part) {
    return std::any_of(result.notes.begin(), result.notes.end(),
                       [&](const std::string& note) { return note.find(part) != std::string::npos; });
}

// A source kept in place gets the note of its own cause, and only that one; a name's control characters
// stay escaped on the note's one line.
TEST_F(RecordedRunTest, ASourceKeptInPlaceGetsTheNoteOfItsCause) {
    const std::string copied_note = "system-folder fonts were safely COPIED";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> before_delete;
        bool frozen_folder;
        std::string note;
        bool copied_note;
    };
    const Case cases[] = {
        // Same device, inode and size: only the modification time tells.
        {"rewritten in place with the same size",
         [](const fs::path& p) {
             // Opening for both reading and writing keeps the content, where an output stream
             // alone would empty the file. One byte is then overwritten in place, so the size
             // stays the same.
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(0), f.put('X');
         },
         false, "line\\nbreak.ttf changed while it was being moved, so it was left in place", false},
        {"a folder that refuses deletes", [](const fs::path&) {}, true, "", true},
    };
    // Each case is a run of its own, with its own source and destination folder, and is undone at
    // the end before the next begins.
    for (const auto& c : cases) {
        const fs::path folder = src / c.what;
        const auto font = fonts(1, folder).front();
        const fs::path source = folder / "line\nbreak.ttf";
        fs::rename(font, source);
        const auto before = read_bytes(source);
        OperationProgress progress;
        progress.before_sources_deleted = [&] { c.before_delete(source); };
        std::optional<Immutable> frozen;
        if (c.frozen_folder) {
            frozen.emplace(folder);
            ASSERT_TRUE(frozen->ok()) << "cannot make a folder immutable here: this test needs root on ext4";
        }
        auto moved = extract_unused_fonts({source.native()}, out / c.what, "move", "flat", &progress);
        frozen.reset();
        ASSERT_TRUE(moved) << moved.error();
        EXPECT_EQ(moved->copied_fallback_count, 1u) << c.what;
        EXPECT_TRUE(fs::exists(source)) << c.what;
        EXPECT_EQ(read_bytes(out / c.what / source.filename()), before) << c.what;
        // An empty text is found in any note, so searching for it would prove nothing; the case
        // without a text relies on the comparison below.
        if (!c.note.empty()) {
            EXPECT_TRUE(has_note_containing(*moved, c.note)) << c.what;
        }
        // Compares in both directions: the system-folder note must appear for the folder that
        // refuses deletes and must be absent for the rewritten file.
        EXPECT_EQ(has_note_containing(*moved, copied_note), c.copied_note) << c.what;
        // The expected text above holds a backslash and the letter n, two characters; a real line
        // break from the file name would split the note.
        for (const auto& note : moved->notes) EXPECT_EQ(note.find('\n'), std::string::npos) << note;
        ASSERT_TRUE(undo_last_operation());
    }
}

// A destination that refuses to be written is said to be read-only, once, and not that sources changed.
TEST_F(RecordedRunTest, AReadOnlyDestinationIsNamedOnce) {
    SmallVolume volume("4M");
    ASSERT_TRUE(volume.mounted()) << "cannot mount a loop file system here: this test needs root";
    // The folder must be made while the volume can still be written; the remount that follows
    // would refuse it.
    fs::create_directory(volume.path() / "export");
    ASSERT_EQ(run_process({"mount", "-o", "remount,ro", volume.path().native()}).exit_code, 0);
    const auto paths = fonts(8);
    const auto before = contents_of(paths);
    auto moved = extract_unused_fonts(paths, (volume.path() / "export").native(), "move", "flat");
    // The operation returns a result even though no file could be copied: the refusals are counted
    // per file and gathered in one note.
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->failed_count, paths.size());
    EXPECT_TRUE(
        has_note_containing(*moved, "refused to be written (it is read-only), so 8 files were not copied"));
    EXPECT_FALSE(has_note_containing(*moved, "changed while it was being moved"));
    EXPECT_FALSE(has_note_containing(*moved, "system-folder fonts"));
    expect_all_present(before, {src});
}

// A snapshot folder reached through a link that leads nowhere is named as such, before any file is touched.
TEST_F(RecordedRunTest, ADanglingSnapshotFolderLinkIsNamed) {
    const auto paths = fonts(1);
    fs::create_directories(dir / "Documents");
    // A link can be created without its target existing, which is what leaves it dangling here.
    fs::create_symlink(dir / "unplugged/Kernwell_Backups", dir / "Documents/Kernwell_Backups");
    auto moved = extract_unused_fonts(paths, out, "move", "flat");
    // The whole operation is refused, instead of a failure being counted for the font, because the
    // journal has to be open before any file is touched.
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(),
              "Cannot record this operation for undo, so nothing was changed: the snapshot "
              "folder's path goes through " +
                  (dir / "Documents/Kernwell_Backups").native() + ", a link to " +
                  (dir / "unplugged/Kernwell_Backups").native() + ", which does not exist");
    EXPECT_TRUE(fs::exists(paths[0]));
}

// A font whose full path is longer than the kernel takes in one call is moved and put back like any other:
// its folder is reached in pieces, through descriptors.
TEST_F(RecordedRunTest, AFontBeyondPathMaxIsMovedAndRestored) {
    // Borrows the bytes of a valid font; the file itself is removed once they have been written to
    // the deep folder.
    const auto font = fonts(1).front();
    const auto bytes = read_bytes(font);
    fs::path deep = src;
    int folder = ::open(src.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // Every round adds over 200 bytes until the path is longer than PATH_MAX + 200, which is 4296
    // on Linux. Each folder is made and opened relative to the one before, so no call receives the
    // long path.
    for (int i = 0; deep.native().size() <= PATH_MAX + 200; ++i) {
        // The number keeps the names apart, and at 201 or 202 bytes each stays below the 255
        // allowed for a single name.
        const std::string name = std::to_string(i) + std::string(200, 'd');
        ASSERT_EQ(::mkdirat(folder, name.c_str(), 0755), 0);
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        ASSERT_GE(next, 0);
        folder = next;
        deep /= name;
    }
    const int file = ::openat(folder, "Deep.ttf", O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    ::close(folder);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(file);
    fs::remove(font);
    const std::string path = (deep / "Deep.ttf").native();
    ASSERT_GT(path.size(), static_cast<std::size_t>(PATH_MAX));

    auto moved = extract_unused_fonts({path}, out, "move", "flat");
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->processed_count, 1u) << (moved->notes.empty() ? "" : moved->notes[0]);
    // A protected font that cannot be opened is counted too, so this rules out that the long path
    // was mistaken for one.
    EXPECT_EQ(moved->skipped_protected_count, 0u);
    EXPECT_EQ(read_bytes(out / "Deep.ttf"), bytes);
    // The long path goes through file_status, since a standard exists call would pass it to the
    // kernel in one piece and fail for its length whether or not the file is there.
    EXPECT_FALSE(file_status(path).has_value()) << "the source is gone";

    auto undone = undo_last_operation();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(undone->processed_count, 1u) << (undone->notes.empty() ? "" : undone->notes[0]);
    EXPECT_TRUE(file_status(path).has_value()) << "the font is back";
    EXPECT_FALSE(fs::exists(out / "Deep.ttf"));
}

}  // namespace
}  // namespace kernwell

/*
 * Runs undo end to end on real files and checks the outcome's counts and notes, the files on disk
 * and the records left in the snapshot folder. A test gets its snapshot either from a real
 * extraction or by writing one by hand, which allows entries that no extraction would record. It
 * then changes files between that step and the undo, so that a chosen branch of the replay is
 * taken. Counts alone do not tell a conflict from a retry, since both add to the failures; the
 * difference shows in whether the entry ends in an ".unresolved" record or stays in the snapshot.
 */
#include "operations/undo.h"

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "operations/extract.h"
#include "operations/operation_fixture.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

// Adds the means to undo a snapshot that no extraction wrote.
class UndoTest : public OperationTest {
  protected:
    // ASSERT_TRUE leaves only this helper when the write fails; the calling test runs on and fails
    // at its own checks.
    void write_latest(const RollbackSnapshot& snapshot) { ASSERT_TRUE(write_snapshot(snapshot)); }
    // The destination is out, so an entry whose moved_to_path is not below out is refused before
    // its files are looked at. The identifier is the same on each call, so a test that writes two
    // such snapshots needs the first one used up.
    RollbackSnapshot snapshot_of(std::vector<RollbackEntry> entries) {
        return {"snap_20240102_030405_extract", "Extract fonts", "2024-01-02T03:04:05+00:00", out.native(),
                std::move(entries)};
    }
};

// Tells two empty states apart. Without any snapshot folder undo_operation returns before it takes
// a lock; with an empty folder it locks, looks for journals and snapshots, and reports that none
// is available.
TEST_F(UndoTest, NothingToUndo) {
    EXPECT_EQ(undo_last_operation().error(), "No rollback snapshots found yet.");
    fs::create_directories(snapshot_dir());
    EXPECT_EQ(undo_last_operation().error(), "No rollback snapshots available to undo.");
}

// A snapshot that cannot be read must stop the undo before any file is touched, and must neither
// be deleted nor skipped silently in favour of the older one.
TEST_F(UndoTest, UnreadableSnapshotsChangeNothing) {
    const auto paths = fonts(1);
    auto moved = extract_unused_fonts(paths, out, "move", "flat").value();
    const auto moved_tree = tree_of(out);
    struct Case {
        std::string name;
        std::string bytes;
        std::string error_start;
    };
    // The first two cases fail while the JSON is parsed, the third earlier, while the text is
    // read, because the byte 0xff cannot occur in UTF-8. All three use one file name, so a single
    // removal after the loop clears the way.
    const Case cases[] = {
        {"snap_99999999_999999_extract.json", "{\"id\": ", "Invalid snapshot file: syntax error"},
        {"snap_99999999_999999_extract.json", R"({"id":"a","id":"b"})",
         "Invalid snapshot file: duplicate field `id`"},
        {"snap_99999999_999999_extract.json", "{\"id\": \"\xff\"}",
         "Failed reading snapshot: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        write_bytes(snapshot_dir() / c.name, c.bytes);
        auto result = undo_last_operation();
        ASSERT_FALSE(result) << c.bytes;
        // Only the start is compared: an older snapshot exists here, so blocked() adds a second
        // line that names it.
        EXPECT_TRUE(result.error().starts_with(c.error_start)) << result.error();
        EXPECT_TRUE(fs::exists(snapshot_dir() / c.name)) << "the file stays";
        EXPECT_TRUE(tree_of(out) == moved_tree) << "no file moved";
        EXPECT_FALSE(fs::exists(paths[0]));
    }
    // Undo without an identifier takes the newest file, so the unreadable one would block each
    // further call until it is gone.
    fs::remove(snapshot_dir() / cases[0].name);
    auto undone = undo_last_operation();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(undone->snapshot_id, moved.snapshot_id);
    EXPECT_TRUE(fs::exists(paths[0]));
}

// Covers three fates of a copy entry in one undo: cleaned, passed over and in conflict.
TEST_F(UndoTest, CopyUndoDeletesCopiesOnlyWhileTheOriginalStands) {
    const auto paths = fonts(3);
    const auto before = contents_of(paths);
    auto copied = extract_unused_fonts(paths, out, "copy", "flat").value();
    const auto snapshot = latest_snapshot();
    fs::remove(snapshot.entries[1].moved_to_path);     // the user already deleted this copy
    fs::rename(paths[2], dir / "kept-elsewhere.ttf");  // the original is gone: its copy is the last one
    auto result = undo_last_operation();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->action, "undo");
    // Entry 0 has an identical original, so its copy is deleted and counted. Entry 1 has no copy
    // left and is passed over, which changes neither count. Entry 2 has no original and becomes a
    // conflict. That makes one processed and one failed out of three.
    EXPECT_EQ(result->processed_count, 1u);
    EXPECT_EQ(result->failed_count, 1u);
    EXPECT_EQ(result->skipped_protected_count, 0u);
    EXPECT_EQ(result->copied_fallback_count, 0u);
    EXPECT_EQ(result->destination_dir, out.native());
    EXPECT_EQ(result->snapshot_id, copied.snapshot_id);
    ASSERT_EQ(result->notes.size(), 2u);
    // The note names the copy, but the missing file is the original: clean_copy passes on the
    // error from opening the original path.
    EXPECT_EQ(result->notes[0], "Could not clean copy " + snapshot.entries[2].moved_to_path +
                                    ": No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(snapshot.entries[0].moved_to_path));
    EXPECT_TRUE(fs::exists(snapshot.entries[2].moved_to_path));
    EXPECT_TRUE(fs::exists(paths[0]) && fs::exists(paths[1]));
    // The copy that stays is not forgotten, and it does not stop the next undo.
    const auto aside = snapshot_dir() / (*copied.snapshot_id + ".json.unresolved");
    EXPECT_EQ(result->notes[1], "1 files could not be put back; where they are is listed in " +
                                    aside.native() + ", which no later undo stops at.");
    // The record set aside is the only file left. With nothing to retry, keep_unfinished deletes
    // the snapshot itself.
    ASSERT_EQ(snapshot_files(), std::vector<fs::path>{aside});
    const auto kept = read_snapshot(aside).value();
    ASSERT_EQ(kept.entries.size(), 1u);
    EXPECT_EQ(kept.entries[0].moved_to_path, snapshot.entries[2].moved_to_path);
    EXPECT_EQ(undo_last_operation().error(), "No rollback snapshots available to undo.");
    expect_all_present(before, {src, out, dir / "kept-elsewhere.ttf"});
}

// Only the failure and the file's survival are checked, not the reason. A path that does not start
// with the snapshot's folder is refused in replay, before clean_copy gets to compare device and
// inode.
TEST_F(UndoTest, CopyEntryPointingAtItsOwnOriginalIsNeverDeleted) {
    const auto paths = fonts(1);
    fs::create_directories(out);  // a snapshot whose folder is not there is kept unreplayed
    write_latest(snapshot_of({{paths[0], paths[0], true}}));
    auto result = undo_last_operation();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->failed_count, 1u);
    EXPECT_TRUE(fs::exists(paths[0]));
}

// One undo meets both a folder that has to be made again and a name that has been taken, and the
// conflict must not keep the other font from being restored.
TEST_F(UndoTest, MoveUndoRecreatesFoldersAndNeverOverwrites) {
    // Two folders, so that the file written in the way recreates only the second one.
    auto paths = fonts(2, src / "deep/er");
    fs::create_directories(src / "taken");
    const auto second = (src / "taken" / fs::path(paths[1]).filename()).native();
    fs::rename(paths[1], second);
    // The extraction and the later checks must use the new place, so the list has to follow the
    // rename.
    paths[1] = second;
    const auto before = contents_of(paths);
    const auto first = read_bytes(paths[0]);
    extract_unused_fonts(paths, out, "move", "flat").value();
    fs::remove_all(src);
    write_bytes(paths[1], "a new file took the name");
    // Guards the setup: if this folder still stood, the restore of the first font would not go
    // through create_directories in original_folder.
    ASSERT_FALSE(fs::exists(src / "deep"));
    auto result = undo_last_operation();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->processed_count, 1u);
    EXPECT_EQ(result->failed_count, 1u);
    ASSERT_EQ(result->notes.size(), 2u);
    EXPECT_EQ(result->notes[0], "Could not restore " + paths[1] + ": File exists (os error 17)");
    EXPECT_TRUE(result->notes[1].ends_with(".json.unresolved, which no later undo stops at."))
        << result->notes[1];
    EXPECT_EQ(read_bytes(paths[1]), "a new file took the name");
    EXPECT_TRUE(fs::exists(out / fs::path(paths[1]).filename())) << "the moved file stays";
    // The moved file goes last, after its restored copy has its name and the folder is flushed, so
    // its absence shows that the whole sequence ran.
    EXPECT_FALSE(fs::exists(out / fs::path(paths[0]).filename()));
    EXPECT_EQ(read_bytes(paths[0]), first) << "put back into its folder, made again";
    expect_all_present(before, {src, out});
}

// Notes for failed entries stop at kNoteCap, which is 6, while the failure count goes on to 7. The
// note about the record set aside is added on top of the cap, which gives 7 notes in all.
TEST_F(UndoTest, SevenFailuresKeepSixNotes) {
    const auto pool = fonts(1, dir / "pool");
    std::vector<RollbackEntry> entries;
    for (int i = 0; i < 7; ++i) {
        const auto moved = out / ("f" + std::to_string(i) + ".ttf");
        const auto original = src / ("f" + std::to_string(i) + ".ttf");
        write_bytes(moved, read_bytes(pool[0]));
        // The text is neither empty nor equal to the font, so the restore can treat it neither as
        // an abandoned claim nor as already done, and ends in a conflict.
        write_bytes(original, "occupied");
        entries.push_back({original.native(), moved.native(), false});
    }
    // The eighth entry has no moved file. It is passed over before its original path is examined,
    // so it adds no failure and no note.
    entries.push_back({(src / "never.ttf").native(), (out / "vanished.ttf").native(), false});
    write_latest(snapshot_of(entries));
    auto result = undo_last_operation();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->failed_count, 7u);
    EXPECT_EQ(result->processed_count, 0u) << "an entry whose file is gone changes no count";
    ASSERT_EQ(result->notes.size(), 7u) << "six for the entries, one for where they are kept";
    EXPECT_TRUE(result->notes[5].starts_with("Could not restore "));
    EXPECT_TRUE(result->notes[6].starts_with("7 files could not be put back")) << result->notes[6];
    EXPECT_EQ(tree_of(out).size(), 7u);
}

// A snapshot dropped into the folder by someone else: undo replays only what Kernwell could have written and
// never reaches outside the snapshot's own folder, into a system folder or at a protected font.
TEST_F(UndoTest, CraftedEntriesReachNothingOutsideWhatKernwellWrote) {
    const auto pool = fonts(1, dir / "pool");
    const std::string font = read_bytes(pool[0]);
    // Writing here needs the rights to create files in /etc. The process id keeps runs that
    // overlap from using the same name.
    const fs::path system_file = fs::path("/etc") / ("kw-crafted-" + std::to_string(::getpid()));
    write_bytes(system_file, font);
    const fs::path protected_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const fs::path program = out / "tool";
    write_bytes(program, font);
    // These bits make mode 0750. The restore masks out 0111, which leaves 0640, and the end of the
    // test checks that no execute bit came back.
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const fs::path stray = out / "stray.ttf";
    write_bytes(stray, font);
    const fs::path twin = dir / "twin.ttf";  // identical to the files above: a copy entry would delete them
    write_bytes(twin, font);
    const fs::path link = out / "link.ttf";
    // The link lies inside the snapshot's folder and passes the prefix check. Undo looks at the
    // entry without following it, sees a link instead of a regular file and refuses.
    fs::create_symlink(protected_font, link);
    // The program is left out because the last part of the test restores it, which removes it from
    // out.
    const Untouched outside({system_file, protected_font, stray, twin});

    struct Case {
        const char* what;
        std::string destination;
        RollbackEntry entry;
        std::string reason;
    };
    const std::string cron = "/etc/cron.d/kw-crafted-" + std::to_string(::getpid());
    // The reasons follow the order of the checks in replay. The snapshot's folder is judged first,
    // so the cases with /etc or the system font folders never get as far as their entry. The form
    // of both paths comes next, then the prefix, then the file itself, and the original path only
    // in restore. A NUL has to be refused by form because system calls would stop reading the path
    // there and act on a shorter one.
    const Case cases[] = {
        {"a move of a file under /etc",
         out.native(),
         {(dir / "taken").native(), system_file.native(), false},
         "the recorded file lies outside the snapshot's folder " + out.native()},
        {"/etc as the snapshot's folder",
         "/etc",
         {(dir / "taken").native(), system_file.native(), false},
         "the snapshot's folder is a system folder, where Kernwell never writes"},
        {"a copy under /etc identical to its original",
         "/etc",
         {twin.native(), system_file.native(), true},
         "the snapshot's folder is a system folder, where Kernwell never writes"},
        {"a protected font moved out",
         "/usr/share/fonts",
         {(dir / "taken").native(), protected_font, false},
         "the snapshot's folder is a system folder, where Kernwell never writes"},
        {"a protected font as a copy",
         "/usr/share/fonts/truetype",
         {twin.native(), protected_font, true},
         "the snapshot's folder is a system folder, where Kernwell never writes"},
        {"a link to a protected font",
         out.native(),
         {(dir / "taken").native(), link.native(), false},
         "the recorded file is not a regular file"},
        {"a restore into /etc",
         out.native(),
         {cron, stray.native(), false},
         "the original path lies in a system folder"},
        {"a NUL in the original path",
         out.native(),
         {(dir / "taken").native() + std::string(1, '\0') + "x", stray.native(), false},
         "the path is not absolute and normalised"},
        {"a detour through ..",
         out.native(),
         {(dir / "taken/../../etc/x").native(), stray.native(), false},
         "the path is not absolute and normalised"},
        {"a relative original path",
         out.native(),
         {"taken.ttf", stray.native(), false},
         "the path is not absolute and normalised"},
    };
    for (const auto& c : cases) {
        write_latest({"zzz", "crafted", "2024-01-02T03:04:05+00:00", c.destination, {c.entry}});
        auto result = undo_last_operation();
        ASSERT_TRUE(result) << c.what << ": " << result.error();
        EXPECT_EQ(result->processed_count, 0u) << c.what;
        EXPECT_EQ(result->failed_count, 1u) << c.what;
        ASSERT_FALSE(result->notes.empty()) << c.what;
        // The start of the note depends on was_copy, "Could not restore" or "Could not clean
        // copy", so only the reason at its end is compared.
        EXPECT_TRUE(result->notes[0].ends_with(": " + c.reason)) << c.what << ": " << result->notes[0];
        EXPECT_FALSE(fs::exists(dir / "taken")) << c.what;
        EXPECT_FALSE(fs::exists(cron)) << c.what;
        outside.verify();
        const auto left = snapshot_files();
        ASSERT_EQ(left.size(), 1u) << c.what;
        EXPECT_EQ(left[0].extension(), ".unresolved") << c.what << ": the refused entry is kept aside";
        // The identifier is zzz in each case. A record left behind would make the next one
        // "zzz.json.2.unresolved" beside it, and the check for a single file would fail.
        fs::remove(left[0]);
    }

    // What a real operation wrote is restored, but never as a program.
    write_latest({"zzz",
                  "crafted",
                  "2024-01-02T03:04:05+00:00",
                  out.native(),
                  {{(dir / "restored/tool").native(), program.native(), false}}});
    auto restored = undo_last_operation();
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(restored->processed_count, 1u);
    EXPECT_EQ(fs::status(dir / "restored/tool").permissions() &
                  (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
              fs::perms::none);
    fs::remove(system_file);
}

// The export folder of a real move, replaced afterwards by a link to the distribution's font folder that
// holds a font of the same name: undo neither moves nor deletes that protected font, and the moved font is
// not forgotten.
TEST_F(UndoTest, AnExportFolderReplacedByALinkLeadsUndoToNothingProtected) {
    const auto paths = fonts(1);
    const auto name = fs::path(paths[0]).filename();
    fs::path system_font;
    // Looks for an installed font with the same file name as the extracted one, so that the
    // recorded path still leads to a file once the folder is replaced. The loop does not break, so
    // the last match counts.
    for (const auto& font : system_fonts(2000))
        if (font.filename() == name) system_font = font;
    ASSERT_FALSE(system_font.empty());
    const Untouched protected_font({system_font});
    auto moved = extract_unused_fonts(paths, out, "move", "flat");
    ASSERT_TRUE(moved) << moved.error();
    ASSERT_EQ(moved->processed_count, 1u);
    fs::rename(out, dir / "out-moved");
    // The recorded path keeps its text but now leads to the installed font. The prefix check
    // compares text only and cannot notice; the check on real_path() is what catches such a
    // detour.
    fs::create_directory_symlink(system_font.parent_path(), out);

    auto undone = undo_last_operation();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(undone->processed_count, 0u);
    EXPECT_EQ(undone->failed_count, 1u);
    ASSERT_EQ(undone->notes.size(), 2u);
    EXPECT_EQ(undone->notes[0], "Could not restore " + paths[0] + ": the recorded file is a protected font");
    protected_font.verify();
    EXPECT_FALSE(fs::exists(paths[0]));
    // Undo does not search for the renamed folder. The font stays there, and the record set aside
    // still holds the path from the extraction.
    EXPECT_TRUE(fs::exists(dir / "out-moved" / name));
    const auto aside = snapshot_dir() / (*moved->snapshot_id + ".json.unresolved");
    EXPECT_TRUE(undone->notes[1].find(aside.native()) != std::string::npos) << undone->notes[1];
    EXPECT_EQ(read_snapshot(aside).value().entries.size(), 1u);
    EXPECT_EQ(undo_last_operation().error(), "No rollback snapshots available to undo.");
}

// Snapshot candidates that are not plain files of a sane size are refused with the read-error text, by undo
// and by the window's start-up, and neither waits on them.
TEST_F(UndoTest, CraftedSnapshotFilesAreRefusedWithoutWaiting) {
    const auto paths = fonts(1);
    auto moved = extract_unused_fonts(paths, out, "move", "flat");
    ASSERT_TRUE(moved) << moved.error();
    // The test relies on this name being taken ahead of the real snapshot, which must stay
    // untouched until the loop is over.
    const auto zzz = snapshot_dir() / "zzz.json";
    struct Case {
        const char* what;
        // A function and not a ready file, because all cases share one path and can only exist one
        // at a time.
        std::function<void()> make;
        std::string error;
    };
    // Opening a FIFO to read normally waits for a writer, and /dev/zero never ends, so a plain
    // read would hang on either. In the last case the comma expression first creates the file,
    // which resize_file needs, and then hands over its path; the size is one byte above the limit.
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(zzz.c_str(), 0600), 0); },
         "Failed reading snapshot: not a regular file"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", zzz); },
         "Failed reading snapshot: Too many levels of symbolic links (os error 40)"},
        {"a folder", [&] { fs::create_directory(zzz); },
         "Failed reading snapshot: Is a directory (os error 21)"},
        {"a file over 64 MiB", [&] { fs::resize_file((write_bytes(zzz, "{"), zzz), kMaxSnapshotBytes + 1); },
         "Failed reading snapshot: "},
    };
    for (const auto& c : cases) {
        c.make();
        // Runs in a child process under a limit of 20 seconds, so that a read that hangs shows up
        // as a wrong exit code instead of stopping the whole test run.
        const auto undo = run_process({"timeout", "20", KERNWELL_BINARY, "invoke", "cmd_undo_last"},
                                      {{"HOME", dir.path().native()}});
        EXPECT_EQ(undo.exit_code, 1) << c.what << ": " << undo.out;
        EXPECT_TRUE(undo.err.starts_with(c.error)) << c.what << ": " << undo.err;
        const auto defaults = run_process({"timeout", "20", KERNWELL_BINARY, "invoke", "cmd_get_defaults"},
                                          {{"HOME", dir.path().native()}});
        EXPECT_EQ(defaults.exit_code, 0) << c.what << ": " << defaults.err;
        // Start-up has to succeed with an unusable newest snapshot and report none, where undo
        // reports the error.
        EXPECT_NE(defaults.out.find("\"latest_snapshot\":null"), std::string::npos) << c.what << defaults.out;
        EXPECT_FALSE(fs::exists(paths[0])) << "nothing was undone";
        // Creating the FIFO, link or folder of the next case fails while the name is in use. The
        // call removes the link itself, not its target, and also an empty folder.
        fs::remove(zzz);
    }
    auto undone = undo_last_operation();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(undone->snapshot_id, moved->snapshot_id);
    EXPECT_TRUE(fs::exists(paths[0]));
}

// The copy of a copy extraction goes only while the same bytes stand at the original path in another file:
// each change below leaves the copy as the only full one, and each is caught by one of the checks (content,
// identity, size).
TEST_F(UndoTest, ACopyUndoNeverDeletesTheOnlyFullCopy) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& original, const fs::path& copy)> change;
    };
    const Case cases[] = {
        {"replaced by another version of the same size",
         [](const fs::path& original, const fs::path&) {
             auto bytes = read_bytes(original);
             // XOR with a value other than zero is sure to change the byte while the length stays
             // the same, so only a comparison of the content can tell the two files apart.
             bytes[bytes.size() / 2] ^= 0x55;
             write_bytes(original, bytes);
         }},
        {"replaced by a link to the copy",
         [](const fs::path& original, const fs::path& copy) {
             // Read through the link, the copy would be compared with itself and match, so equal
             // bytes alone do not prove that a second file exists.
             fs::remove(original);
             fs::create_symlink(copy, original);
         }},
        {"cut short", [](const fs::path& original,
                         const fs::path&) { fs::resize_file(original, fs::file_size(original) / 2); }},
    };
    for (const auto& c : cases) {
        const auto font = fonts(1, src / c.what).front();
        auto copied = extract_unused_fonts({font}, out / c.what, "copy", "flat");
        ASSERT_TRUE(copied) << copied.error();
        const fs::path copy = out / c.what / fs::path(font).filename();
        const auto full = read_bytes(copy);
        c.change(font, copy);
        auto undone = undo_last_operation();
        ASSERT_TRUE(undone) << c.what << ": " << undone.error();
        EXPECT_EQ(undone->processed_count, 0u) << c.what;
        EXPECT_EQ(undone->failed_count, 1u) << c.what;
        ASSERT_TRUE(fs::exists(copy)) << c.what << ": the only full copy was deleted";
        EXPECT_EQ(read_bytes(copy), full) << c.what;
        // Clears whatever the case left, a record set aside or a snapshot kept for a retry, so
        // that the next undo works on its own extraction.
        for (const auto& file : snapshot_files()) fs::remove(file);
    }
}

// A file that appears at the original path after undo's checks, while the batch's copies are flushed, is
// neither replaced nor taken for the font: the moved file stays, and the entry is kept aside.
TEST_F(UndoTest, AFileAppearingAtTheOriginalPathDuringTheRestoreKeepsTheMovedFile) {
    const auto paths = fonts(2);
    const auto before = contents_of(paths);
    ASSERT_TRUE(extract_unused_fonts(paths, out, "move", "flat"));
    OperationProgress progress;
    // settle() calls this after the flush and before link_as. By then restore has already found
    // the name free, so only the refusal of link_as to replace a file, followed by the content
    // check, protects both files.
    progress.before_restores_named = [&] { write_bytes(paths[1], "a new file took the name"); };
    auto undone = undo_operation({}, &progress);
    ASSERT_TRUE(undone) << undone.error();
    // The other font is restored as usual: settle() decides on each pending entry by itself.
    EXPECT_EQ(undone->processed_count, 1u);
    EXPECT_EQ(undone->failed_count, 1u);
    ASSERT_FALSE(undone->notes.empty());
    EXPECT_EQ(undone->notes[0], "Could not restore " + paths[1] + ": File exists (os error 17)");
    EXPECT_EQ(read_bytes(paths[1]), "a new file took the name");
    const fs::path moved = out / fs::path(paths[1]).filename();
    ASSERT_TRUE(fs::exists(moved)) << "the moved file stays";
    fs::remove(paths[1]);
    expect_all_present(before, {src, out});
}

// An entry that cannot be set aside (its record's name would be too long) stays in the snapshot for the next
// undo instead of being dropped.
TEST_F(UndoTest, AnEntryThatCannotBeSetAsideStaysInTheSnapshot) {
    const auto paths = fonts(1);
    const fs::path moved = out / "moved.ttf";
    write_bytes(moved, read_bytes(paths[0]));
    // Different, non-empty content makes this a conflict, the kind of entry that is normally moved
    // out of the snapshot.
    write_bytes(paths[0], "another file stands at the original path");
    // "{name}.json" fits in a folder entry, "{name}.json.unresolved" does not.
    RollbackSnapshot snapshot = snapshot_of({{paths[0], moved.native(), false}});
    // The identifier has 5 + 240 = 245 characters. With ".json" the name has 250 and fits the
    // usual limit of 255 bytes; with ".unresolved" it would have 261, so writing that record fails
    // and keep_unfinished puts the entry back among the retries.
    snapshot.id = "snap_" + std::string(240, 'x');
    write_latest(snapshot);
    const auto file = snapshot_dir() / (snapshot.id + ".json");
    ASSERT_TRUE(fs::exists(file));
    auto undone = undo_last_operation();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(undone->failed_count, 1u);
    // The snapshot keeps its name and is the only file, so the next undo will find the entry
    // again.
    ASSERT_EQ(snapshot_files(), std::vector<fs::path>{file});
    const auto kept = read_snapshot(file).value();
    ASSERT_EQ(kept.entries.size(), 1u);
    EXPECT_EQ(kept.entries[0].moved_to_path, moved.native());
    EXPECT_TRUE(fs::exists(moved));
}

// On a file system without links a name is claimed by an empty file before the copy is renamed onto it; a
// crash in between leaves that empty file. Undo takes it for what it is: nothing to keep.
TEST_F(UndoTest, AnEmptyFileLeftByACutShortPlacementHoldsNothingToKeep) {
    struct Case {
        const char* what;
        bool original_empty;  // else the written file is the empty one
    };
    for (const Case c :
         {Case{"a move cut short before its copy was renamed onto its name", false},
          Case{"an undo cut short before its copy was renamed onto the original name", true}}) {
        const auto font = fonts(1, src / c.what).front();
        const auto bytes = read_bytes(font);
        const fs::path written = out / c.what / fs::path(font).filename();
        // With an empty written file, restore just deletes it and leaves the original alone. In
        // the other case the written file holds the font, so the empty original is unlinked and
        // the font is copied back under its name. Both count as restored.
        write_bytes(written, c.original_empty ? bytes : "");
        if (c.original_empty) write_bytes(font, "");
        // Both rounds write the same identifier. That works because a full success deletes the
        // snapshot, which the last check of each round confirms.
        write_latest(snapshot_of({{font, written.native(), false}}));
        auto undone = undo_last_operation();
        ASSERT_TRUE(undone) << c.what << ": " << undone.error();
        EXPECT_EQ(undone->failed_count, 0u) << c.what;
        EXPECT_EQ(read_bytes(font), bytes) << c.what << ": the font stands at its original path";
        EXPECT_FALSE(fs::exists(written)) << c.what;
        EXPECT_TRUE(snapshot_files().empty()) << c.what;
    }
}

}  // namespace
}  // namespace kernwell

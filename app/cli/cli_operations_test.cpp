// The operation commands of the command line, run as the real kernwell process on copies of real fonts.
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <map>

#include <set>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "core/json_form.h"
#include "operations/journal.h"
#include "operations/operation_lock.h"
#include "operations/test_support.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

// Every entry under root (folders included) with its type, size and modification time.
std::map<std::string, std::string> listing(const fs::path& root) {
    // Entries are keyed by full path, so two listings compare equal only when the same paths carry
    // the same details. File contents are not read; a rewrite shows through its size or
    // modification time.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // lstat describes a symbolic link itself, not its target, so replacing a file by a link to
        // it would show up as a change.
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        // The octal mode holds the type bits as well as the permissions: a plain file with 0644
        // gives "100644", a folder with 0755 gives "40755". A folder's modification time moves
        // when a name in it is added or removed, so even a temporary file that was deleted again
        // leaves a trace.
        out[entry.path().native()] =
            fmt::format("{:o} {} {}.{}", st.st_mode, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
    return out;
}

// googletest builds a new fixture object for each test, so each one starts with its own home,
// fonts and empty undo history. Within one test the tree and the history carry over from one
// kernwell run to the next.
class OperationCommands : public ::testing::Test {
  protected:
    // Must stay above home and fonts: members are initialised in the order of declaration, and
    // both paths are built from this one.
    TempDir dir;
    fs::path home = dir / "home";
    fs::path fonts = dir / "fonts";
    std::vector<std::string> healthy;
    std::string twin;    // a second copy of healthy[0]
    std::string broken;  // not a font
    std::string locked;  // a copy of a font whose family is protected

    void SetUp() override {
        // With a Documents folder present, the undo records go to
        // Documents/Kernwell_Backups/snapshots below home. Tests that write journals or snapshots
        // by hand rely on that path.
        fs::create_directories(home / "Documents");
        const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
        healthy = copy_fonts(
            {dejavu / "DejaVuSans.ttf", dejavu / "DejaVuSerif.ttf", dejavu / "DejaVuSansMono.ttf"}, fonts);
        locked =
            copy_fonts({"/usr/share/fonts/opentype/courier-prime/Courier Prime.otf"}, fonts / "locked")[0];
        // The twin needs a folder of its own, since it has the same file name as healthy[0]. The
        // bytes are equal too, which makes the two a duplicate pair.
        twin = (fonts / "twin" / fs::path(healthy[0]).filename()).native();
        write_bytes(twin, read_bytes(healthy[0]));
        broken = (fonts / "broken.ttf").native();
        // The name ends in .ttf, so a scan picks the file up as a font, and its first bytes then
        // fail the signature check.
        write_bytes(broken, "not a font at all");
    }

    // kernwell with HOME here and no standard input.
    ProcessResult kernwell(const std::vector<std::string>& args) {
        // The word after the script becomes $0 and the rest "$@", so the arguments reach kernwell
        // unsplit, spaces included. exec replaces the shell, so the exit status is kernwell's own.
        // With /dev/null as input no question can be answered.
        std::vector<std::string> argv{"sh", "-c", "exec \"$0\" \"$@\" </dev/null", KERNWELL_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        // std::nullopt takes the variable out of the environment, so a configuration folder set
        // for whoever runs the tests has no influence here.
        return run_process(argv, {{"HOME", home.native()}, {"XDG_CONFIG_HOME", std::nullopt}});
    }
    Json json_of(const ProcessResult& r) {
        // The last argument turns exceptions off: bad input gives a discarded value instead. The
        // check below has to be an EXPECT, because ASSERT macros return without a value and cannot
        // be used in a function that returns one; callers that index the result may test its type
        // first.
        Json parsed = Json::parse(r.out, nullptr, false);
        EXPECT_FALSE(parsed.is_discarded()) << r.out << r.err;
        return parsed;
    }
    std::map<std::string, std::string> state() {
        // Lists the whole temporary folder, home included, so a stray lock file, journal or
        // snapshot folder counts as a change just like a touched font.
        auto all = listing(dir.path());
        return all;
    }
};

// The cases share one tree and run in order, each real run setting the scene for the next. By the
// fifth case broken has already been archived, so it is a missing file there. The undo case takes
// back the sort with --move just before it, which puts healthy[1] back in place for the removal in
// the last case. Reordering or inserting cases changes what the later ones meet.
TEST_F(OperationCommands, DryRunChangesNothingAndNamesWhatTheRealRunDoes) {
    const std::string to = (dir / "out").native();
    struct Case {
        std::vector<std::string> dry;  // the command; the real run drops --dry-run
        bool snapshot;                 // the real run records one
    };
    const std::vector<Case> cases = {
        // The page's default folders, which do not exist yet: the dry run creates neither them nor the
        // snapshot folder.
        {{"extract", "--dry-run", "--json", healthy[0]}, true},
        {{"sort", "--dry-run", "--json", fonts.native()}, true},
        {{"duplicates", "archive", "--dry-run", "--json", "--all", "--in", fonts.native(), "--to", to}, true},
        {{"corrupted", "archive", "--dry-run", "--json", "--all", "--in", fonts.native(), "--to", to}, true},
        {{"extract", "--dry-run", "--json", "--by", "language_family", "--to", to, healthy[0], healthy[1],
          broken},
         true},
        {{"extract", "--dry-run", "--json", "--move", "--by", "flat", "--to", to, healthy[2], twin, locked,
          (fonts / "missing.ttf").native()},
         true},
        {{"sort", "--dry-run", "--json", fonts.native(), "--by", "family", "--move", "--to", to + "/sorted"},
         true},
        {{"undo", "--dry-run", "--json"}, false},
        {{"duplicates", "remove", "--dry-run", "--json", healthy[1]}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dry[0] + " " + c.dry[1]);
        const auto before = state();
        const auto plan_run = kernwell(c.dry);
        // A plan exits with 0 even when it foresees failures, as with missing.ttf in the sixth
        // case; the failure is a step in the plan, and only the real run turns it into exit status
        // 1.
        ASSERT_EQ(plan_run.exit_code, 0) << plan_run.err;
        EXPECT_EQ(state(), before) << "a dry run changed the tree";
        const Json plan = json_of(plan_run);
        ASSERT_TRUE(plan.value("dry_run", false));

        std::vector<std::string> real = c.dry;
        // Relies on every case holding "--dry-run": erasing the end iterator would be undefined
        // behaviour.
        real.erase(std::find(real.begin(), real.end(), "--dry-run"));
        // The dry run of a removal needs no confirmation, but the real run does, and without a
        // terminal it can come only from --yes.
        if (real[0] == "duplicates" && real[1] == "remove") real.push_back("--yes");
        const auto real_run = kernwell(real);
        const Json result = json_of(real_run);
        ASSERT_TRUE(result.is_object()) << real_run.err;
        // A file skipped because it is protected does not count as a failure: one skip and no
        // failure still gives 0, one missing file gives 1.
        EXPECT_EQ(real_run.exit_code, result["failed_count"] > 0 ? 1 : 0)
            << "1 when a file could not be handled";
        EXPECT_EQ(result["action"], plan["action"]);

        // An archive's dated folder is named after the second in which each run starts, and the real run may
        // start in the next one.
        const std::string planned_folder = plan["destination_dir"], real_folder = result["destination_dir"];
        if (real[1] == "archive") {
            EXPECT_EQ(fs::path(planned_folder).parent_path(), fs::path(real_folder).parent_path());
        } else {
            EXPECT_EQ(planned_folder, real_folder);
        }
        // Moves a planned target into the real run's folder, so that targets can be compared
        // although the dated names differ: with the plan in /out/A and the run in /out/B,
        // /out/A/x.ttf becomes /out/B/x.ttf. The added "/" keeps a neighbour such as /out/AB from
        // matching. When both folders are the same, nothing changes.
        const auto in_real_folder = [&](std::string target) {
            if (target.starts_with(planned_folder + "/"))
                target.replace(0, planned_folder.size(), real_folder);
            return target;
        };
        // Multisets, because two steps with the same target must count twice; a plain set would
        // hide such a clash.
        std::multiset<std::string> planned_targets, planned_skips;
        for (const auto& step : plan["steps"]) {
            // A step that fails may still name a target, but nothing gets written there, so it
            // must not be expected in the snapshot.
            if (step["target"].is_string() && step["step"] != "fail")
                planned_targets.insert(in_real_folder(step["target"]));
            if (step["step"] == "skip" || step["step"] == "fail") planned_skips.insert(step["source"]);
        }
        // Skips and failures are compared as one sum. In the sixth case the protected font adds to
        // the first count and missing.ttf to the second.
        EXPECT_EQ(
            result["skipped_protected_count"].get<std::size_t>() + result["failed_count"].get<std::size_t>(),
            planned_skips.size());
        // Steps marked "nothing" are neither processed nor skipped, so they are taken off
        // separately: a plan of 5 steps with 1 failure and 1 "nothing" must give a processed count
        // of 3.
        const auto idle = std::count_if(plan["steps"].begin(), plan["steps"].end(),
                                        [](const Json& step) { return step["step"] == "nothing"; });
        EXPECT_EQ(result["processed_count"].get<std::size_t>(),
                  plan["steps"].size() - planned_skips.size() - idle);
        // An undo uses up a snapshot and a removal is permanent, so neither has a new record to
        // compare with its plan.
        if (!c.snapshot) continue;
        const auto history = json_of(kernwell({"history", "--json"}));
        // Found by its id, not by its place in the list, since the earlier cases have left
        // snapshots of their own.
        const auto recorded = std::find_if(history.begin(), history.end(),
                                           [&](const Json& h) { return h["id"] == result["snapshot_id"]; });
        ASSERT_NE(recorded, history.end()) << history.dump(1);
        std::multiset<std::string> written;
        for (const auto& entry : (*recorded)["entries"]) written.insert(entry["moved_to_path"]);
        // The snapshot must list exactly the files the plan announced, no more and no fewer, as
        // undo works from these entries.
        EXPECT_EQ(written, planned_targets) << plan.dump(1);
    }
}

TEST_F(OperationCommands, ExtractHistoryAndUndo) {
    // Read before anything moves; the same contents are looked for in the export folder after the
    // extraction and in the fonts folder after the undo.
    const auto originals = contents_of(healthy);
    const std::string to = (dir / "export").native();
    const auto moved = kernwell({"extract", "--move", "--to", to, healthy[0], healthy[1], healthy[2]});
    ASSERT_EQ(moved.exit_code, 0) << moved.err;
    EXPECT_NE(moved.out.find("extract_move: 3 processed"), std::string::npos) << moved.out;
    for (const auto& path : healthy) EXPECT_FALSE(fs::exists(path)) << path;
    expect_all_present(originals, {to});

    // Without --move the sort copies, so the three exported files stay where they are. That is
    // what lets the second undo below find them and bring them back.
    const auto sorted = kernwell({"sort", "--to", (dir / "sorted").native(), to});
    ASSERT_EQ(sorted.exit_code, 0) << sorted.err;

    const Json history = json_of(kernwell({"history", "--json"}));
    ASSERT_EQ(history.size(), 2u);
    // The command gave no --by, and the id shows that the sort then goes by language.
    EXPECT_TRUE(history[0]["id"].get<std::string>().find("_sort_language") != std::string::npos)
        << "newest first";
    EXPECT_TRUE(history[1]["id"].get<std::string>().ends_with("_extract"));
    for (const auto& snapshot : history)
        for (const char* key : {"id", "action_label", "created_at", "destination_dir", "entries"})
            EXPECT_TRUE(snapshot.contains(key)) << key;
    // The label is put together around the number of files: "Extract ", 3, " fonts to Glyphdock".
    // Tests that create a journal by hand pass the two halves separately for the same reason.
    EXPECT_EQ(history[1]["action_label"], "Extract 3 fonts to Glyphdock");
    EXPECT_EQ(history[1]["entries"].size(), 3u);
    const auto listed = kernwell({"history"});
    EXPECT_LT(listed.out.find(history[0]["id"].get<std::string>()),
              listed.out.find(history[1]["id"].get<std::string>()));
    EXPECT_NE(listed.out.find("Extract 3 fonts to Glyphdock  3 files"), std::string::npos) << listed.out;

    // Undo takes the newest snapshot first: here the sort, on the next call the extraction.
    ASSERT_EQ(kernwell({"undo"}).exit_code, 0);
    // Only files count: the sorted folder itself may remain as long as it is empty. The exists
    // test comes first so that tree_of is not called on a folder that is gone.
    EXPECT_FALSE(fs::exists(dir / "sorted") && !tree_of(dir / "sorted").empty())
        << "the sorted copies are gone";
    const auto undone = kernwell({"undo", "--json"});
    ASSERT_EQ(undone.exit_code, 0) << undone.err;
    EXPECT_EQ(json_of(undone)["processed_count"], 3);
    for (const auto& path : healthy) EXPECT_TRUE(fs::exists(path)) << path << " is back";
    expect_all_present(originals, {fonts});
    // Both snapshots were used up by their undo. An empty history is an empty array in JSON and a
    // sentence on standard output otherwise, whereas undo with nothing to do is a failure reported
    // on standard error.
    EXPECT_EQ(json_of(kernwell({"history", "--json"})), Json::array());
    EXPECT_EQ(kernwell({"history"}).out, "No rollback snapshots.\n");

    const auto nothing = kernwell({"undo"});
    EXPECT_EQ(nothing.exit_code, 1);
    EXPECT_EQ(nothing.err, "No rollback snapshots available to undo.\n");
}

// A volume that is not mounted looks like a folder whose files were all deleted: its snapshot is kept, and
// the one before it can be undone by name meanwhile.
TEST_F(OperationCommands, AnUnpluggedVolumeKeepsItsSnapshotAndTheOneBeforeItCanBeUndoneByName) {
    const auto originals = contents_of(healthy);
    const auto first =
        kernwell({"extract", "--move", "--json", "--to", (dir / "export").native(), healthy[0]});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const std::string first_id = json_of(first)["snapshot_id"];
    const fs::path stick = dir / "stick";
    const auto second =
        kernwell({"extract", "--move", "--json", "--to", (stick / "export").native(), healthy[1]});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    const std::string second_id = json_of(second)["snapshot_id"];
    // Renaming the folder plays the part of unplugging: the recorded path vanishes while the files
    // survive elsewhere, ready to be renamed back later.
    fs::rename(stick, dir / "unplugged");

    const auto blocked = kernwell({"undo"});
    EXPECT_EQ(blocked.exit_code, 1);
    // The text has to carry all a user needs to go on: the missing folder, the id of the snapshot
    // that was kept, and the full command for undoing the one before it.
    EXPECT_EQ(blocked.err,
              fmt::format("The folder {} that this operation wrote into is not there (is it on a "
                          "removable volume that is not mounted?), so nothing was undone; the "
                          "snapshot {} is kept for when it is back.\nThe snapshot before it can "
                          "still be undone: kernwell undo --snapshot {}\n",
                          (stick / "export").native(), second_id, first_id));
    EXPECT_EQ(json_of(kernwell({"history", "--json"})).size(), 2u) << "both snapshots are kept";
    const Json listed = json_of(kernwell({"invoke", "cmd_list_snapshots"}));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["id"], second_id);
    EXPECT_EQ(listed[0]["destination_dir"], (stick / "export").native());
    EXPECT_EQ(listed[0]["file_count"], 1);
    EXPECT_EQ(listed[1]["id"], first_id);
    EXPECT_TRUE(listed[1]["error"].is_null());
    // A lone "{" is not valid JSON, so nothing can be read from this file and its id has to come
    // from the file name. It is listed first because "zzz" sorts after the "snap_" names and the
    // list runs from the last name to the first.
    const fs::path broken = home / "Documents/Kernwell_Backups/snapshots/zzz.json";
    write_bytes(broken, "{");
    const Json with_broken = json_of(kernwell({"invoke", "cmd_list_snapshots"}));
    ASSERT_EQ(with_broken.size(), 3u) << "an unreadable snapshot hides none of the others";
    EXPECT_EQ(with_broken[0]["id"], "zzz");
    EXPECT_TRUE(with_broken[0]["error"].is_string());
    // Taken away again so that the undo steps below deal with the two real snapshots alone.
    fs::remove(broken);
    EXPECT_EQ(kernwell({"undo", "--dry-run", "--snapshot", first_id}).exit_code, 0);
    EXPECT_FALSE(fs::exists(healthy[0])) << "a dry run changes nothing";

    const auto older = kernwell({"undo", "--json", "--snapshot", first_id});
    ASSERT_EQ(older.exit_code, 0) << older.err;
    EXPECT_EQ(json_of(older)["snapshot_id"], first_id);
    EXPECT_EQ(json_of(older)["processed_count"], 1);
    EXPECT_TRUE(fs::exists(healthy[0]));
    // Undoing the older snapshot by name must not touch the files of the newer one, whose font is
    // still on the missing volume.
    EXPECT_FALSE(fs::exists(healthy[1]));

    // With the path back, a plain undo reaches the snapshot that was blocked before; the failed
    // attempt did not use it up.
    fs::rename(dir / "unplugged", stick);
    const auto newest = kernwell({"undo", "--json"});
    ASSERT_EQ(newest.exit_code, 0) << newest.err;
    EXPECT_EQ(json_of(newest)["snapshot_id"], second_id);
    expect_all_present(originals, {fonts});
    EXPECT_EQ(kernwell({"history"}).out, "No rollback snapshots.\n");

    // All of these get the same answer as any unknown name. first_id was a real snapshot, but the
    // undo above used it up, so it can no longer be found.
    for (const std::string& crafted : std::vector<std::string>{"../../etc/passwd", first_id, ".lock", ""}) {
        const auto refused = kernwell({"undo", "--snapshot", crafted});
        EXPECT_EQ(refused.exit_code, 1) << crafted;
        EXPECT_EQ(refused.err, "No rollback snapshot named " + crafted + " was found.\n") << crafted;
    }
}

// The snapshot folder follows the documents folder: one made after a move leaves the move's record where it
// was, and undo and history still find it there.
TEST_F(OperationCommands, ADocumentsFolderMadeLaterLosesNoSnapshot) {
    // Without Documents the records go straight below home, which the check for
    // home/Kernwell_Backups/snapshots confirms. fs::remove deletes a folder only when it is empty,
    // and at this point it still is.
    fs::remove(home / "Documents");
    const auto originals = contents_of(healthy);
    const auto moved =
        kernwell({"extract", "--move", "--json", "--to", (dir / "export").native(), healthy[0]});
    ASSERT_EQ(moved.exit_code, 0) << moved.err;
    ASSERT_TRUE(fs::exists(home / "Kernwell_Backups/snapshots"));
    // From now on Documents is the preferred place for records, while the only snapshot lies in
    // the old one. Looking in the new place alone would report an empty history and leave the
    // moved font without a way back.
    fs::create_directory(home / "Documents");
    const Json history = json_of(kernwell({"history", "--json"}));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["id"], json_of(moved)["snapshot_id"]);
    const auto undone = kernwell({"undo", "--json"});
    ASSERT_EQ(undone.exit_code, 0) << undone.err;
    EXPECT_EQ(json_of(undone)["processed_count"], 1);
    expect_all_present(originals, {fonts});
}

// A record that could not become a snapshot is named, not hidden behind "no snapshots".
TEST_F(OperationCommands, AJournalThatCannotBecomeASnapshotIsNamed) {
    const fs::path folder = home / "Documents/Kernwell_Backups/snapshots";
    fs::create_directories(folder);
    // Declared outside the block because the path is needed for the expected text after the
    // journal object is gone.
    std::string journal_path;
    {
        auto journal = Journal::create(folder, {"snap_20240102_000000_extract", "Extract ",
                                                " fonts to Glyphdock", (dir / "export").native()});
        ASSERT_TRUE(journal) << journal.error().message();
        ASSERT_TRUE(journal->add({healthy[0], (dir / "export/x.ttf").native(), true}));
        // Flushed before the block ends, so that the kernwell process started below finds the
        // entry in the file.
        ASSERT_TRUE(journal->flush());
        journal_path = journal->path().native();
        ASSERT_TRUE(OperationLock::take(folder)) << "the lock file exists before the folder is frozen";
    }
    // No name can be created, renamed or deleted in an immutable folder, so the journal cannot be
    // turned into a snapshot. Permission bits would not do here: the test runs as root, which they
    // do not stop.
    Immutable frozen(folder);
    ASSERT_TRUE(frozen.ok()) << "cannot make a folder immutable here: this test needs root on ext4";
    const std::string text = "No snapshot is ready to undo, but the record of an operation, " + journal_path +
                             ", has not become one yet (is its folder full or read-only?). Make room there "
                             "and run undo again; the record is kept until then.\n";
    const auto undone = kernwell({"undo"});
    EXPECT_EQ(undone.exit_code, 1);
    EXPECT_EQ(undone.err, text);
    // With no snapshot to list, history prints this text on standard output where "No rollback
    // snapshots." would otherwise stand; undo gives the same text on standard error and fails.
    EXPECT_EQ(kernwell({"history"}).out, text);
}

// Beside snapshots, such a record is named too: history lists the snapshots and names the record apart.
TEST_F(OperationCommands, HistoryNamesAJournalBesideTheSnapshots) {
    const auto moved =
        kernwell({"extract", "--move", "--json", "--to", (dir / "export").native(), healthy[0]});
    ASSERT_EQ(moved.exit_code, 0) << moved.err;
    const fs::path folder = home / "Documents/Kernwell_Backups/snapshots";
    std::string journal_path;
    {
        // The date in the id lies far ahead of the real snapshot's, so this record would be the
        // newest if it could become a snapshot.
        auto journal = Journal::create(folder, {"snap_20990102_000000_extract", "Extract ",
                                                " fonts to Glyphdock", (dir / "export").native()});
        ASSERT_TRUE(journal) << journal.error().message();
        ASSERT_TRUE(journal->add({healthy[1], (dir / "export/y.ttf").native(), true}));
        ASSERT_TRUE(journal->flush());
        journal_path = journal->path().native();
    }
    Immutable frozen(folder);
    ASSERT_TRUE(frozen.ok()) << "cannot make a folder immutable here: this test needs root on ext4";
    const auto history = kernwell({"history"});
    // Listing the snapshots worked, so the status is 0. The note about the journal goes to
    // standard error and leaves the list on standard output unmixed.
    EXPECT_EQ(history.exit_code, 0);
    EXPECT_NE(history.out.find(json_of(moved)["snapshot_id"].get<std::string>()), std::string::npos);
    EXPECT_EQ(history.err,
              "kernwell history: the record " + journal_path +
                  " has not become a snapshot yet (its operation is still running, or its folder "
                  "is full or read-only)\n");
}

// Without an absolute HOME there is no fixed place for undo records: nothing is moved, and the text says why.
TEST_F(OperationCommands, AMissingOrRelativeHomeIsRefusedWithAClearText) {
    struct Case {
        // std::nullopt runs kernwell with no HOME at all, which has a text of its own, apart from
        // that for a relative one.
        std::optional<std::string> home;
        std::string text;
    };
    const Case cases[] = {
        {std::nullopt,
         "HOME is not set, so Kernwell has no folder for its undo records; set HOME to your home "
         "folder.\n"},
        {"relhome",
         "HOME is not an absolute path (relhome), so Kernwell has no fixed folder for its undo "
         "records; set HOME to your home folder.\n"},
    };
    for (const auto& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"extract", "--move", "--to", (dir / "export").native(), healthy[0]},
              std::vector<std::string>{"undo"}}) {
            // Here $0 is the folder to change to and "$@" begins with the program. Running inside
            // the temporary folder means that a relative HOME would resolve to dir/relhome, where
            // the last check of this test looks for it.
            std::vector<std::string> argv{"sh", "-c", "cd \"$0\" && exec \"$@\" </dev/null",
                                          dir.path().native(), KERNWELL_BINARY};
            argv.insert(argv.end(), args.begin(), args.end());
            const auto run = run_process(argv, {{"HOME", c.home}, {"XDG_CONFIG_HOME", std::nullopt}});
            EXPECT_EQ(run.exit_code, 1) << args[0];
            EXPECT_EQ(run.err, c.text) << args[0];
        }
        // The refusal has to come before any work: the font is still in place and neither the
        // export folder nor a folder named after the relative HOME was made.
        EXPECT_TRUE(fs::exists(healthy[0]));
        EXPECT_FALSE(fs::exists(dir / "export"));
        EXPECT_FALSE(fs::exists(dir / "relhome"));
    }
}

// Snapshots of one second carry "_2", "_3", … "_10", and a dead process may have left a journal: history
// lists them in the order in which undo takes them, the recovered journal first.
TEST_F(OperationCommands, HistoryListsTheSnapshotsInTheOrderUndoTakesThem) {
    const fs::path folder = home / "Documents/Kernwell_Backups/snapshots";
    fs::create_directories(folder);
    const std::string sorted = (dir / "sorted").native();
    // Four snapshots of the same second. Plain text order would put "_10" before "_2" and "_9",
    // since '1' sorts below both, so the number has to be compared as a number.
    for (const char* suffix : {"", "_2", "_9", "_10"}) {
        const std::string id = std::string("snap_20240101_000000_sort_language") + suffix;
        // A snapshot without entries is still valid: undoing it touches no file, succeeds and uses
        // it up like any other.
        write_bytes(folder / (id + ".json"), Json{{"id", id},
                                                  {"action_label", "Sort 0 fonts"},
                                                  {"created_at", "2024-01-01T00:00:00+00:00"},
                                                  {"destination_dir", sorted},
                                                  {"entries", Json::array()}}
                                                 .dump());
    }
    const fs::path export_dir = dir / "export";
    const fs::path copy = export_dir / fs::path(healthy[0]).filename();
    // The copy is really made and the original stays, so the state on disk is that of an
    // extraction which copied its file and ended before its journal became a snapshot.
    write_bytes(copy, read_bytes(healthy[0]));
    {
        // Dated one day after the four snapshots, so once recovered it belongs at the top. The
        // block closes the journal before kernwell runs, as if its process had ended.
        auto journal = Journal::create(
            folder, {"snap_20240102_000000_extract", "Extract ", " fonts to Glyphdock", export_dir.native()});
        ASSERT_TRUE(journal) << journal.error().message();
        ASSERT_TRUE(journal->add({healthy[0], copy.native(), true}));
        ASSERT_TRUE(journal->flush());
    }

    const Json history = json_of(kernwell({"history", "--json"}));
    std::vector<std::string> listed;
    for (const auto& snapshot : history) listed.push_back(snapshot["id"]);
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "snap_20240102_000000_extract", "snap_20240101_000000_sort_language_10",
                          "snap_20240101_000000_sort_language_9", "snap_20240101_000000_sort_language_2",
                          "snap_20240101_000000_sort_language"}));
    // History is read again before each undo: its first entry must be the one the next undo takes,
    // down to the last of the five.
    for (const auto& id : listed) {
        EXPECT_EQ(json_of(kernwell({"history", "--json"}))[0]["id"], id);
        const auto undone = kernwell({"undo", "--json"});
        ASSERT_EQ(undone.exit_code, 0) << undone.err;
        EXPECT_EQ(json_of(undone)["snapshot_id"], id);
    }
    // Undoing a copy deletes the copy and leaves the original alone, unlike undoing a move, which
    // carries the file back.
    EXPECT_FALSE(fs::exists(copy)) << "the recovered extraction's copy was undone";
    EXPECT_TRUE(fs::exists(healthy[0]));
    EXPECT_EQ(kernwell({"history"}).out, "No rollback snapshots.\n");
}

// --all-unused and --all take their files from a fresh scan of --in: the unprotected healthy fonts, the one
// surplus copy of the twins, the file that is not a font.
TEST_F(OperationCommands, AllFlagsPickTheirFilesFromAFreshScan) {
    struct Case {
        std::vector<std::string> command;
        std::vector<std::set<std::string>> allowed;  // the sources, as one of these sets
    };
    // Four files: the three healthy fonts and the twin. The locked font is left out as protected,
    // and broken is no font to extract.
    std::set<std::string> unused(healthy.begin(), healthy.end());
    unused.insert(twin);
    const std::vector<Case> cases = {
        {{"extract", "--all-unused"}, {unused}},
        {{"duplicates", "archive", "--all"}, {{healthy[0]}, {twin}}},
        {{"corrupted", "archive", "--all"}, {{broken}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command[0]);
        std::vector<std::string> args = c.command;
        // As a dry run each case leaves the tree alone, so all three scan the same files.
        args.insert(args.end(), {"--in", fonts.native(), "--dry-run", "--json"});
        const auto run = kernwell(args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const Json plan = json_of(run);
        std::set<std::string> sources;
        for (const auto& step : plan["steps"]) sources.insert(step["source"].get<std::string>());
        // The whole set must match one of those allowed, so a file too many fails just as one too
        // few does.
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), sources), c.allowed.end()) << run.out;
    }
}

// Fontconfig skips dot-names and dot-folders below a font folder: the copy that stays is one applications
// see, the hidden copy is left alone, and a second name of the kept file is said to free no space.
TEST_F(OperationCommands, TheKeptCopyIsVisibleAndHardLinksAreNamed) {
    const fs::path library = dir / ".fonts";  // a dot-folder as the root itself, like ~/.fonts
    const fs::path source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string hidden = copy_fonts({source}, library)[0];
    // The call below dates this hidden copy to the year 2033, later than the other copies, so
    // choosing the copy to keep by time alone would single it out.
    fs::rename(hidden, library / ".DejaVuSans.ttf");
    ::utimensat(AT_FDCWD, (library / ".DejaVuSans.ttf").c_str(),
                std::array<timespec, 2>{timespec{2000000000, 0}, timespec{2000000000, 0}}.data(), 0);
    const std::string visible = copy_fonts({source}, library / "sub")[0];
    const std::string link = (library / "Link.ttf").native();
    // Two names for one file. The library now has four paths but three separate files: the hidden
    // one, the visible one with its link, and the one in .cache.
    fs::create_hard_link(visible, link);
    const std::string in_dot_folder = copy_fonts({source}, library / ".cache")[0];
    const std::string to = (dir / "out").native();

    const auto all = kernwell(
        {"duplicates", "archive", "--all", "--dry-run", "--json", "--in", library.native(), "--to", to});
    ASSERT_EQ(all.exit_code, 0) << all.err;
    const Json plan = json_of(all);
    std::map<std::string, Json> notes;
    for (const auto& step : plan["steps"]) {
        EXPECT_EQ(step["step"], "move") << step.dump();
        notes[step["source"].get<std::string>()] = step["note"];
    }
    // Four paths less the visible copy, which stays, and the dot-named one, which is left alone.
    // The copy inside .cache is treated as an ordinary surplus copy.
    ASSERT_EQ(notes.size(), 2u) << all.out << "the visible copy stays, the hidden copy is protected";
    EXPECT_TRUE(notes.contains(in_dot_folder) && notes[in_dot_folder].is_null()) << all.out;
    ASSERT_TRUE(notes.contains(link)) << all.out;
    // The file has two names and only this one would go, so its data stays on disk under the
    // other. The copy in .cache is a separate file and therefore has no such note.
    EXPECT_EQ(notes[link], "same file as " + visible + "; frees no space: 1 other name of this file stays");

    // Both names chosen: together they free the file, each names the other.
    const auto both = kernwell({"duplicates", "archive", "--dry-run", "--to", to, link, visible});
    ASSERT_EQ(both.exit_code, 0) << both.err;
    EXPECT_NE(both.out.find(link + " -> "), std::string::npos) << both.out;
    EXPECT_NE(both.out.find("[same file as " + visible + "]"), std::string::npos) << both.out;
    EXPECT_NE(both.out.find("[same file as " + link + "]"), std::string::npos) << both.out;
    // With both names in the same command none is left behind, so the remark about space must
    // disappear while the mention of the other name stays.
    EXPECT_EQ(both.out.find("frees no space"), std::string::npos) << both.out;

    const auto scanned = kernwell({"scan", library.native()});
    EXPECT_NE(scanned.out.find("    keep " + visible + " (same file as " + link + ")\n"), std::string::npos)
        << scanned.out;
    EXPECT_NE(scanned.out.find((library / ".DejaVuSans.ttf").native() + " (hidden from applications)\n"),
              std::string::npos)
        << scanned.out;
    const Json report = json_of(kernwell({"scan", "--json", library.native()}));
    ASSERT_EQ(report["duplicate_groups"].size(), 1u);
    EXPECT_EQ(report["duplicate_groups"][0]["master_path"], visible);
    for (const auto& item : report["duplicate_groups"][0]["items"]) {
        const bool linked = item["path"] == link || item["path"] == visible;
        EXPECT_EQ(item["link_count"], linked ? 2 : 1) << item["path"];
        // The two linked names point at each other: Link.ttf names the visible copy and the
        // visible copy names Link.ttf. The two separate files have a link count of 1 and null
        // here.
        EXPECT_EQ(item["same_file_as"], linked ? Json(item["path"] == link ? visible : link) : Json(nullptr))
            << item["path"];
    }
}

// A corrupted font's grade and reason, and the healthy font with its names that keeps serving once it is
// archived: in the dry run's notes and in the scan's summary.
TEST_F(OperationCommands, CorruptedFontsShowTheirGradeAndIntactCopy) {
    // The cmap record renamed: the names are read, the character map is missing.
    std::string bytes = read_bytes(healthy[0]);
    // An SFNT file stores its number of tables as a big-endian 16-bit value in bytes 4 and 5: 0x00
    // 0x13 means 19. The casts keep a byte of 0x80 or more from turning negative where char is
    // signed.
    const std::size_t tables =
        (static_cast<unsigned char>(bytes[4]) << 8) | static_cast<unsigned char>(bytes[5]);
    // The table records start at byte 12 and take 16 bytes each, with the tag in the first four;
    // record 2 starts at 44. The new tag is as long as the old one, so nothing else in the file
    // shifts and the offsets of the other tables still hold.
    for (std::size_t k = 0; k < tables; ++k)
        if (bytes.compare(12 + 16 * k, 4, "cmap") == 0) bytes.replace(12 + 16 * k, 4, "cmaX");
    const std::string no_map = (fonts / "no-map.ttf").native();
    write_bytes(no_map, bytes);

    const auto run = kernwell({"corrupted", "archive", "--all", "--dry-run", "--json", "--in", fonts.native(),
                               "--to", (dir / "out").native()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Json plan = json_of(run);
    std::map<std::string, std::string> notes;
    // Converting a JSON null to std::string throws, so this line also demands that each step has a
    // note.
    for (const auto& step : plan["steps"]) notes[step["source"].get<std::string>()] = step["note"];
    // No names can be read from this file, so there is nothing to match it with a healthy font,
    // and the note ends after the reason.
    EXPECT_EQ(notes[broken], "Unusable: Invalid SFNT/OpenType binary signature") << run.out;
    const std::string intact = "Unusable: Missing character map (cmap) table; intact copy: ";
    // Two healthy files carry the same names, and either may be given as the intact copy.
    EXPECT_TRUE(notes[no_map] == intact + healthy[0] || notes[no_map] == intact + twin) << run.out;

    // Named directly, without a scan of a folder, the file must still be graded. The closing
    // bracket in the expected text shows that nothing follows the reason.
    const auto by_name =
        kernwell({"corrupted", "archive", "--dry-run", "--to", (dir / "out").native(), broken});
    EXPECT_NE(by_name.out.find("[Unusable: Invalid SFNT/OpenType binary signature]"), std::string::npos)
        << by_name.out;

    const auto scanned = kernwell({"scan", fonts.native()});
    EXPECT_NE(scanned.out.find("  corrupted:        2 (2 unusable, 0 damaged)\n"), std::string::npos)
        << scanned.out;
    EXPECT_NE(scanned.out.find("  " + broken + ": Unusable: Invalid SFNT/OpenType binary signature\n"),
              std::string::npos)
        << scanned.out;
    // The summary puts the intact copy on a line of its own; its path is left out of the check
    // because healthy[0] and the twin are both valid.
    EXPECT_NE(scanned.out.find("  " + no_map +
                               ": Unusable: Missing character map (cmap) table\n      intact copy: "),
              std::string::npos)
        << scanned.out;
}

TEST_F(OperationCommands, RemoveNeedsYesAndRefusesWithTheSafetyBlock) {
    for (const char* category : {"duplicates", "corrupted"}) {
        const std::string target = std::string(category) == "duplicates" ? twin : broken;
        const auto before = state();
        const auto refused = kernwell({category, "remove", target});
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_EQ(refused.err,
                  "Safety block: permanent removal requires explicit user confirmation (confirm_permanent = "
                  "true).\n");
        // The refusal comes before anything is written, so neither a lock file nor a snapshot
        // folder appears below home.
        EXPECT_EQ(state(), before);
        const auto removed = kernwell({category, "remove", "--yes", "--json", target});
        ASSERT_EQ(removed.exit_code, 0) << removed.err;
        EXPECT_EQ(json_of(removed)["processed_count"], 1);
        EXPECT_FALSE(fs::exists(target));
    }
    EXPECT_TRUE(fs::exists(healthy[0])) << "the kept copy stays";
}

// A terminal: the question on standard error, and only a typed "yes" removes.
TEST_F(OperationCommands, RemoveOnATerminalAsksForATypedYes) {
    // "yes" has to come last, since it removes the twin that the two refused answers must find
    // still in place.
    for (const char* answer : {"y", "YES", "yes"}) {
        // script runs the command on a terminal of its own and, with -e, passes its exit status
        // on. What the terminal shows comes out on standard output, so the question is looked for
        // in r.out. The outer shell fills in $0 and $1 and the inner one splits the result again,
        // so the two paths must be free of spaces. The pause lets the command start before the
        // answer arrives.
        const auto r = run_process(
            {"sh", "-c", "(sleep 0.5; echo \"$2\") | script -qec \"$0 duplicates remove $1\" /dev/null",
             KERNWELL_BINARY, twin, answer},
            {{"HOME", home.native()}});
        EXPECT_NE(r.out.find("Type \"yes\" to confirm"), std::string::npos) << r.out;
        if (std::string(answer) == "yes") {
            EXPECT_EQ(r.exit_code, 0) << r.out;
            EXPECT_FALSE(fs::exists(twin));
        } else {
            EXPECT_EQ(r.exit_code, 1) << r.out;
            EXPECT_NE(r.out.find("Safety block: permanent removal requires explicit user confirmation"),
                      std::string::npos)
                << r.out;
            EXPECT_TRUE(fs::exists(twin)) << answer;
        }
    }
}

// Standard error on a terminal, standard output in a file: the bar goes to the one, clean JSON to the other.
// The scan reads the distribution's fonts: a scan of a few files can end before the bar's first paint sees it
// past the walk.
TEST_F(OperationCommands, ProgressBarOnATerminalAlsoWithJson) {
    const fs::path out = dir / "out.json";
    for (const std::string& command : {std::string("scan --json /usr/share/fonts"),
                                       "extract --json --to " + (dir / "x").native() + " " + healthy[0]}) {
        // The redirection is inside the command that script runs, so standard output goes to the
        // file while standard error stays on the terminal and ends up in r.out.
        const auto r =
            run_process({"script", "-qec", std::string(KERNWELL_BINARY) + " " + command + " >" + out.native(),
                         "/dev/null"},
                        {{"HOME", home.native()}});
        ASSERT_EQ(r.exit_code, 0) << r.out;
        // Each paint of the bar begins with a carriage return, which brings the cursor back to the
        // start of the line so that the new text covers the old.
        EXPECT_NE(r.out.find(command.starts_with("scan") ? "\rLooking for font files (" : "\rExtracting"),
                  std::string::npos)
            << r.out;
        // A carriage return followed by the escape sequence that erases to the end of the line, so
        // that no rest of the bar is left on the terminal.
        EXPECT_NE(r.out.find("\r\033[K"), std::string::npos) << "the bar's line is cleared at the end";
        // Any bar text in the file would make the parse fail, and a discarded value is not an
        // object.
        const Json parsed = Json::parse(read_bytes(out), nullptr, false);
        EXPECT_TRUE(parsed.is_object()) << read_bytes(out);
    }
    const auto piped = kernwell({"scan", "--json", fonts.native()});
    EXPECT_EQ(piped.err, "") << "no bar when standard error is not a terminal";
}

TEST_F(OperationCommands, HelpUsageAndExitCodes) {
    for (const char* command :
         {"scan", "extract", "duplicates", "corrupted", "sort", "undo", "history", "invoke"}) {
        const auto help = kernwell({command, "--help"});
        EXPECT_EQ(help.exit_code, 0) << command;
        EXPECT_TRUE(help.out.starts_with("Usage: kernwell ")) << help.out;
        EXPECT_NE(help.out.find("Exit status: 0 done; 1 failed"), std::string::npos) << command;
    }
    const auto overview = kernwell({"--help"});
    for (const char* command :
         {"scan", "extract", "duplicates", "corrupted", "sort", "undo", "history", "invoke"})
        EXPECT_NE(overview.out.find(std::string("kernwell ") + command), std::string::npos) << command;

    // Each line breaks a different rule of the command line, such as an unknown option or value, a
    // missing file list, files named together with --all-unused, or an option of another command:
    // "flat" is valid for extract but not for sort.
    const std::vector<std::vector<std::string>> usage_errors = {
        {"extract", "--bogus", healthy[0]},
        {"extract", "--by", "size", healthy[0]},
        {"extract"},
        {"extract", "--all-unused", healthy[0]},
        {"extract", "--in", fonts.native(), healthy[0]},
        {"extract", "--to"},
        {"duplicates", "shred", healthy[0]},
        {"duplicates"},
        {"corrupted", "archive", "--move", broken},
        {"sort", "--by", "flat", fonts.native()},
        {"sort"},
        {"undo", "now"},
        {"history", "--all"},
        {"frobnicate"},
    };
    const auto before = state();
    for (const auto& args : usage_errors) {
        const auto r = kernwell(args);
        // Status 2 sets a wrongly written command apart from 1, an operation that failed. The size
        // test is there for commands of a single word, such as "sort", which have no args[1].
        EXPECT_EQ(r.exit_code, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "") << ": " << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
    // Compared once after all the commands: none of them may have touched a file before its
    // arguments were turned down.
    EXPECT_EQ(state(), before);

    // One missing file does not stop the others: the healthy font is still extracted, the counts
    // show one of each, and the exit status is 1.
    const auto partly = kernwell(
        {"extract", "--json", "--to", (dir / "x").native(), healthy[0], (fonts / "missing.ttf").native()});
    EXPECT_EQ(partly.exit_code, 1) << "a file that could not be handled";
    EXPECT_EQ(json_of(partly)["failed_count"], 1);
    EXPECT_EQ(json_of(partly)["processed_count"], 1);
}

}  // namespace
}  // namespace kernwell

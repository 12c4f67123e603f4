// The operations as the page reaches them: `kernwell invoke` as a separate process, HOME at a test folder.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "core/json_form.h"
#include "operations/operation_fixture.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

// Each helper call starts a new process with the same HOME, so one command can affect the next
// only through what it leaves on disk. That is how cmd_undo_last finds work done by an earlier
// invocation.
class WorkflowTest : public OperationTest {
  protected:
    // Holds one JSON file per undoable operation, named after the snapshot_id that the operation
    // reports.
    fs::path snapshots = dir / "Kernwell_Backups/snapshots";

    // A failed exit code is recorded without stopping the test, because gtest's ASSERT macros need
    // a function returning void. Empty output becomes a JSON null.
    Json ok(const std::string& name, const Json& args = Json::object()) {
        const auto run = invoke(dir.path(), name, args.dump());
        EXPECT_EQ(run.exit_code, 0) << name << ": " << run.err;
        return Json::parse(run.out.empty() ? "null" : run.out);
    }
    // Expects exit code 1 and hands back stderr unchanged, so callers compare the whole message
    // including its final newline.
    std::string refused(const std::string& name, const Json& args = Json::object()) {
        const auto run = invoke(dir.path(), name, args.dump());
        EXPECT_EQ(run.exit_code, 1) << run.out;
        return run.err;
    }
    // The destination goes into the arguments exactly as given, which lets a test pass one with
    // surrounding spaces.
    static Json extract(const std::vector<std::string>& paths, const fs::path& to, const char* mode) {
        return {{"paths", paths},
                {"destinationDir", to.native()},
                {"mode", mode},
                {"organizeBy", "language_family"}};
    }
    // Serves both cmd_handle_duplicates and cmd_handle_corrupted. Tests of the permanent "remove"
    // action spell out their own arguments.
    static Json archive(const std::vector<std::string>& paths, const fs::path& to) {
        return {{"paths", paths},
                {"action", "archive"},
                {"archiveDir", to.native()},
                {"confirmPermanent", false}};
    }
};

TEST_F(WorkflowTest, CopyExtractionThenUndoLeavesTheOriginalTree) {
    fonts(4);
    const auto paths = fonts(2, src / "nested");
    std::vector<std::string> all;
    // Walks the tree recursively so that the files in src and those in src/nested all go into one
    // request: 4 + 2 = 6 paths.
    for (const auto& e : fs::recursive_directory_iterator(src))
        if (e.is_regular_file()) all.push_back(e.path().native());
    const auto before = tree_of(src);
    const Json result = ok("cmd_extract_unused", extract(all, out, "copy"));
    EXPECT_EQ(result["action"], "extract_copy");
    EXPECT_EQ(result["processed_count"], all.size());
    EXPECT_EQ(tree_of(out).size(), all.size());
    // A separate process has to report the same snapshot, which shows that it was stored and not
    // just returned.
    const Json defaults = ok("cmd_get_defaults");
    EXPECT_EQ(defaults["latest_snapshot"]["id"], result["snapshot_id"]);

    const Json undone = ok("cmd_undo_last");
    EXPECT_EQ(undone["processed_count"], all.size());
    EXPECT_EQ(undone["snapshot_id"], result["snapshot_id"]);
    EXPECT_TRUE(tree_of(src) == before);
    EXPECT_TRUE(tree_of(out).empty());
    // Undo uses up its snapshot: the file is gone and the defaults report none, so a second undo
    // could not replay it.
    EXPECT_TRUE(snapshot_folder_files(snapshots).empty());
    EXPECT_TRUE(ok("cmd_get_defaults")["latest_snapshot"].is_null());
}

TEST_F(WorkflowTest, MoveExtractionThenUndoRestoresEveryFile) {
    fonts(5);
    std::vector<std::string> all;
    for (const auto& e : fs::directory_iterator(src)) all.push_back(e.path().native());
    const auto before = tree_of(src);
    // The destination is padded with two spaces on each side; the result must name the trimmed
    // folder.
    const Json result = ok("cmd_extract_unused", extract(all, "  " + out.native() + "  ", "move"));
    EXPECT_EQ(result["action"], "extract_move");
    EXPECT_EQ(result["processed_count"], all.size());
    EXPECT_EQ(result["destination_dir"], out.native());
    // The source has to be empty at this point, or the comparison after the undo would prove
    // nothing about restoring.
    EXPECT_TRUE(tree_of(src).empty());

    const Json undone = ok("cmd_undo_last");
    EXPECT_EQ(undone["processed_count"], all.size());
    EXPECT_EQ(undone["failed_count"], 0);
    EXPECT_TRUE(tree_of(src) == before);
    EXPECT_TRUE(tree_of(out).empty());
}

TEST_F(WorkflowTest, TwoArchivesInOneSecondKeepTwoUndoableSnapshots) {
    const auto first = fonts(2, src / "a");
    const auto second = fonts(2, src / "b");
    const auto before = tree_of(src);
    Json one, two;
    // Both runs must fall within one second for their names to collide, and equal destination
    // folders are the sign that they did. If a pair straddles a second boundary, both are undone,
    // which puts the sources back for the next of five attempts.
    for (int attempt = 0; attempt < 5; ++attempt) {
        one = ok("cmd_handle_duplicates", archive({first}, out));
        two = ok("cmd_handle_duplicates", archive({second}, out));
        // Leaving the loop before the undos keeps both snapshots for the checks below.
        if (one["destination_dir"] == two["destination_dir"]) break;
        ok("cmd_undo_last");
        ok("cmd_undo_last");
    }
    ASSERT_EQ(one["destination_dir"], two["destination_dir"]) << "never two archives within one second";
    const std::string id = one["snapshot_id"];
    // The second snapshot must get a suffix instead of overwriting the first, or the first archive
    // could no longer be undone.
    EXPECT_EQ(two["snapshot_id"], id + "_2");
    EXPECT_TRUE(fs::exists(snapshots / (id + ".json")));
    EXPECT_TRUE(fs::exists(snapshots / (id + "_2.json")));
    // Both archives land in the same folder, so 2 + 2 files remain only if the second run did not
    // overwrite equal names from the first.
    EXPECT_EQ(tree_of(one["destination_dir"].get<std::string>()).size(), 4u) << "equal names were numbered";

    // The suffixed snapshot is the newer one and has to be undone first.
    EXPECT_EQ(ok("cmd_undo_last")["snapshot_id"], id + "_2");
    EXPECT_EQ(ok("cmd_undo_last")["snapshot_id"], id);
    EXPECT_TRUE(tree_of(src) == before);
}

TEST_F(WorkflowTest, RepeatedUndosWalkBackThroughTheHistory) {
    // With no history at all the message differs from the one expected below, after the history
    // has been used up.
    EXPECT_EQ(refused("cmd_undo_last"), "No rollback snapshots found yet.\n");
    const auto paths = fonts(3);
    const auto before = tree_of(src);
    // Three different commands each move a different font, so undoing one never depends on the
    // state another left behind.
    const Json a = ok("cmd_extract_unused", extract({paths[0]}, out, "move"));
    const Json b = ok("cmd_handle_corrupted", archive({paths[1]}, dir / "archive"));
    const Json c = ok("cmd_sort_by_language", {{"paths", {paths[2]}},
                                               {"sourceFolder", nullptr},
                                               {"destinationDir", (dir / "sorted").native()},
                                               {"mode", "move"}});
    std::vector<std::string> ids = {a["snapshot_id"], b["snapshot_id"], c["snapshot_id"]};
    EXPECT_TRUE(ids[2].ends_with("_sort_language")) << ids[2];
    // Undo is expected to follow descending text order of the ids, whatever order the commands ran
    // in. Sorting here keeps the test independent of how the ids of quick successive runs compare.
    std::sort(ids.begin(), ids.end());
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) EXPECT_EQ(ok("cmd_undo_last")["snapshot_id"], *id);
    EXPECT_EQ(refused("cmd_undo_last"), "No rollback snapshots available to undo.\n");
    EXPECT_TRUE(tree_of(src) == before);
}

TEST_F(WorkflowTest, UndeletableSourcesAsAnUnprivilegedUser) {
    const auto paths = fonts(2);
    const auto before = contents_of(paths);
    // The unprivileged process needs to write below its HOME and into the destination, so both are
    // opened up. The permissions of src stay as they are, which is what makes deletion there fail.
    fs::permissions(dir.path(), fs::perms::all);
    fs::create_directories(out);
    fs::permissions(out, fs::perms::all);
    // Switching to another user id with setpriv needs privileges, so this test has to be started
    // as root.
    const auto run =
        run_process({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", KERNWELL_BINARY, "invoke",
                     "cmd_extract_unused", extract(paths, out, "move").dump()},
                    {{"HOME", dir.path().native()}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Json result = Json::parse(run.out);
    // A file that was copied but could not be deleted still counts as processed; the fallback
    // count tells the two outcomes apart.
    EXPECT_EQ(result["processed_count"], 2);
    EXPECT_EQ(result["copied_fallback_count"], 2) << "src belongs to root: nobody cannot delete there";
    EXPECT_EQ(contents_of(paths), before);
    expect_all_present(before, {out});
}

// Every step runs as an unprivileged user, so even a fault could not alter a distribution font.
TEST_F(WorkflowTest, ProtectedFontsAreNeverMovedOrDeleted) {
    const auto system = system_fonts(3);
    Untouched untouched(system);
    std::vector<std::string> paths(system.begin(), system.end());
    // The part after the fonts folder, with its leading slash: "/usr/share/fonts/x/y.ttf" gives
    // "/x/y.ttf". The next lines use it to spell the same file in other ways, which must not get
    // past the protection.
    const std::string tail = system[0].native().substr(std::string("/usr/share/fonts").size());
    paths.push_back("/" + system[0].native());
    paths.push_back("/usr//share/fonts" + tail);
    paths.push_back("/usr/share/../share/fonts" + tail);
    const auto whitelisted = fonts(1, dir / "pool");
    fs::create_directories(src);
    // The bytes come from an ordinary font and src is not a system folder, so here the file name
    // alone has to bring the protection about.
    fs::copy_file(whitelisted[0], src / "arial.ttf");
    Untouched copy({src / "arial.ttf"});
    paths.push_back((src / "arial.ttf").native());
    // With these folders writable, a file left in place in src shows that the command declined it,
    // not that the system denied access.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(src, fs::perms::all);

    const std::vector<std::pair<std::string, Json>> calls = {
        {"cmd_extract_unused", extract(paths, out, "move")},
        {"cmd_handle_duplicates", archive(paths, out)},
        {"cmd_handle_corrupted",
         {{"paths", paths}, {"action", "remove"}, {"archiveDir", ""}, {"confirmPermanent", true}}},
        {"cmd_sort_by_language",
         {{"paths", paths}, {"destinationDir", out.native()}, {"mode", "move"}, {"organizeBy", "family"}}},
    };
    for (const auto& [name, args] : calls) {
        const auto run = run_process({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                      KERNWELL_BINARY, "invoke", name, args.dump()},
                                     {{"HOME", dir.path().native()}});
        ASSERT_EQ(run.exit_code, 0) << name << ": " << run.err;
        const Json result = Json::parse(run.out);
        EXPECT_EQ(result["processed_count"], 0) << name;
        // Every spelling counts separately: 3 system paths, 3 variants and the copy make 7.
        EXPECT_EQ(result["skipped_protected_count"], paths.size()) << name;
        EXPECT_TRUE(result["snapshot_id"].is_null()) << name;
    }
    untouched.verify();
    copy.verify();
    EXPECT_TRUE(snapshot_folder_files(snapshots).empty());
}

// A second process keeps swapping the folder the paths go through between a folder of ordinary fonts and one
// of fonts whose family is protected, under the same names: whatever the timing, the removal and the move act
// only on the file they inspected, so no protected font is deleted or moved.
TEST_F(WorkflowTest, AFolderSwappedDuringTheRunNeverExposesAProtectedFont) {
    const fs::path plain = dir / "plain", locked = dir / "locked", swap = dir / "swap";
    const fs::path protected_font = "/usr/share/fonts/opentype/courier-prime/Courier Prime.otf";
    const auto pool = fonts(40, dir / "pool");
    std::vector<std::string> paths;
    std::vector<fs::path> protected_copies;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        const std::string name = "f" + std::to_string(i) + ".ttf";
        write_bytes(plain / name, read_bytes(pool[i]));
        write_bytes(locked / name, read_bytes(protected_font));
        protected_copies.push_back(locked / name);
        // The paths lead through the link, so each one means a plain or a locked file depending on
        // when it is resolved.
        paths.push_back((swap / name).native());
    }
    // If the copied font were not protected, the swapping would put nothing at risk and the test
    // would pass without meaning.
    ASSERT_TRUE(inspect_font(protected_copies[0]).is_protected) << "its family is on the protection list";
    const Untouched untouched(protected_copies);
    // Taken from the pool because the commands may move files out of plain, while nothing touches
    // the pool.
    const auto ordinary = contents_of(std::vector<std::string>(pool.begin(), pool.end()));

    const std::pair<std::string, Json> calls[] = {
        {"cmd_extract_unused", extract(paths, out, "move")},
        {"cmd_handle_duplicates", archive(paths, out)},
        {"cmd_handle_corrupted",
         {{"paths", paths}, {"action", "remove"}, {"archiveDir", ""}, {"confirmPermanent", true}}},
    };
    for (const auto& [name, args] : calls) {
        fs::create_directory_symlink(plain, swap);
        std::atomic<bool> running{true};
        std::thread swapper([&] {
            // The new link is built under another name and renamed over the old one. Rename
            // replaces it in one step, so swap always exists; removing and recreating it would
            // leave moments with no folder there. Round 0 points to locked, round 1 to plain, and
            // so on.
            for (std::size_t n = 0; running; ++n) {
                const fs::path next = dir / "swap.next";
                fs::create_directory_symlink(n % 2 ? plain : locked, next);
                fs::rename(next, swap);
            }
        });
        const auto run = invoke(dir.path(), name, args.dump());
        running = false;
        // The thread must have ended before swap is removed, or it could put the link back.
        // Destroying a std::thread that is still joinable would also end the program.
        swapper.join();
        EXPECT_EQ(run.exit_code, 0) << name << ": " << run.err;
        untouched.verify();
        // Ordinary fonts may have been moved or left behind, so both places are searched. The
        // removal is exempt because it may rightly delete them.
        if (name != "cmd_handle_corrupted") expect_all_present(ordinary, {plain, out});
        // Removes only the link, not the folder it points to; the next round could not create its
        // link while this one exists.
        fs::remove(swap);
    }
}

}  // namespace
}  // namespace kernwell

/*
 * Checks that commands which change files exclude one another through the lock in the snapshot
 * folder. The first test holds the lock itself and expects each listed command to be refused at
 * once. The other two start a pair of commands from two threads, join both, and then judge the
 * folders by what each command reported, since either may come first or be refused. A command that
 * exits with an error passes only if it printed kBusyText.
 */
#include "operations/operation_lock.h"

#include <sys/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "operations/operation_fixture.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;
using Json = nlohmann::ordered_json;

using OperationLockTest = OperationTest;

TEST_F(OperationLockTest, EveryCommandThatWritesWaitsForNoOtherProcess) {
    const auto paths = fonts(2);
    const auto before = contents_of(paths);
    // take() creates the lock file but not its folder, which a fresh HOME may lack.
    fs::create_directories(snapshot_dir());
    // held lives to the end of the test, so each call below meets a taken lock.
    auto held = OperationLock::take(snapshot_dir());
    ASSERT_TRUE(held);
    const Json list = paths;
    const std::pair<std::string, Json> calls[] = {
        {"cmd_extract_unused",
         {{"paths", list}, {"destinationDir", out.native()}, {"mode", "move"}, {"organizeBy", "flat"}}},
        {"cmd_handle_duplicates",
         {{"paths", list}, {"action", "archive"}, {"archiveDir", out.native()}, {"confirmPermanent", false}}},
        {"cmd_handle_corrupted",
         {{"paths", list}, {"action", "remove"}, {"archiveDir", ""}, {"confirmPermanent", true}}},
        {"cmd_sort_by_language",
         {{"paths", list}, {"destinationDir", out.native()}, {"mode", "copy"}, {"organizeBy", "family"}}},
        {"cmd_undo_last", Json::object()},
    };
    for (const auto& [name, args] : calls) {
        const auto answer = invoke(dir.path(), name, args.dump());
        EXPECT_EQ(answer.exit_code, 1) << name;
        EXPECT_EQ(answer.err, std::string(kBusyText) + "\n") << name;
    }
    // One of the calls is a removal confirmed as permanent, so unchanged contents show that the
    // refusal comes before any file is touched.
    EXPECT_EQ(contents_of(paths), before);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(invoke(dir.path(), "cmd_get_defaults").exit_code, 0) << "reading never waits";
}

// An undo of a copy extraction while "remove duplicates" works on the originals: they never interleave, so
// the undo never deletes a copy whose original the removal is about to delete.
TEST_F(OperationLockTest, TwoProcessesAtOnceNeverInterleave) {
    const auto paths = fonts(60);
    const auto before = contents_of(paths);
    const Json list = paths;
    // Leaves the snapshot that the undo below replays, so it has to finish before the threads
    // start.
    ASSERT_EQ(
        invoke(
            dir.path(), "cmd_extract_unused",
            Json{{"paths", list}, {"destinationDir", out.native()}, {"mode", "copy"}, {"organizeBy", "flat"}}
                .dump())
            .exit_code,
        0);
    // Each thread writes only its own result, and both are read after the joins.
    ProcessResult undo, removal;
    std::thread first([&] { undo = invoke(dir.path(), "cmd_undo_last"); });
    std::thread second([&] {
        removal =
            invoke(dir.path(), "cmd_handle_duplicates",
                   Json{{"paths", list}, {"action", "remove"}, {"archiveDir", ""}, {"confirmPermanent", true}}
                       .dump());
    });
    first.join();
    second.join();
    // A refused command counts as 0 and its output is not parsed, as it need not be JSON.
    const auto count = [](const ProcessResult& r) {
        return r.exit_code == 0 ? Json::parse(r.out)["processed_count"].get<std::size_t>() : 0;
    };
    for (const auto* r : {&undo, &removal})
        if (r->exit_code != 0) {
            EXPECT_EQ(r->err, std::string(kBusyText) + "\n");
        }
    // With the undo first, it deletes 60 copies while their originals stand, then the removal
    // deletes 60 originals. With the removal first, the undo finds no originals and has to keep
    // the copies.
    const std::size_t undone = count(undo), removed = count(removal);
    if (undone > 0 && removed > 0) {
        // Both deleted something: only the undo of every copy, then the removal of every original asked for.
        EXPECT_EQ(undone, paths.size());
        EXPECT_EQ(removed, paths.size());
    } else {
        // At least one side deleted nothing, so each font must survive in src or in out.
        expect_all_present(before, {src, out});
    }
}

// A move sort and a move extraction of the same folder, started at once, then undone until nothing is left:
// whichever ran, and in whatever order, every font is back at its path with its bytes.
TEST_F(OperationLockTest, TwoMovesOfOneFolderAtOnceAreBothUndone) {
    const auto paths = fonts(80);
    const auto before = tree_of(src);
    const Json list = paths;
    ProcessResult sort, extraction;
    std::thread first([&] {
        sort = invoke(dir.path(), "cmd_sort_by_language",
                      Json{{"paths", Json::array()},
                           {"sourceFolder", src.native()},
                           {"destinationDir", (dir / "sorted").native()},
                           {"mode", "move"},
                           {"organizeBy", "family"}}
                          .dump());
    });
    std::thread second([&] {
        extraction = invoke(
            dir.path(), "cmd_extract_unused",
            Json{{"paths", list}, {"destinationDir", out.native()}, {"mode", "move"}, {"organizeBy", "flat"}}
                .dump());
    });
    first.join();
    second.join();
    std::size_t ran = 0;
    for (const auto* r : {&sort, &extraction}) {
        if (r->exit_code == 0)
            ++ran;
        else
            EXPECT_EQ(r->err, std::string(kBusyText) + "\n");
    }
    // Only a running command can cause a refusal, so the two cannot both be refused.
    EXPECT_GE(ran, 1u);
    for (std::size_t undos = 0; undos < ran; ++undos) {
        const auto undo = invoke(dir.path(), "cmd_undo_last");
        ASSERT_EQ(undo.exit_code, 0) << undo.err;
        EXPECT_EQ(Json::parse(undo.out)["failed_count"], 0) << undo.out;
    }
    // One more undo finds nothing, which shows that the undos above used up their snapshots.
    EXPECT_EQ(invoke(dir.path(), "cmd_undo_last").err, "No rollback snapshots available to undo.\n");
    EXPECT_TRUE(tree_of(src) == before) << "every font back at its path";
    EXPECT_TRUE(tree_of(out).empty() && tree_of(dir / "sorted").empty()) << "nothing left behind";
}

}  // namespace
}  // namespace kernwell

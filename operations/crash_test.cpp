// Real `kernwell invoke` processes killed at random moments while they move real fonts or undo a move: after
// the next start, undo puts every font back with its bytes and modification time and leaves nothing behind.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <random>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "operations/operation_fixture.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;
using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFonts = 200;

struct Original {
    std::string bytes;
    struct timespec modified;
};

// Holds the steps both tests share: SetUp records each font's bytes and time, run starts a command
// and may kill it, start_and_undo_all recovers, and expect_everything_back compares with the
// record. The trials of a test reuse the same fonts, so each must end with all of them restored
// before the next begins.
class CrashTest : public OperationTest {
  protected:
    void SetUp() override {
        paths = fonts(kFonts);
        // Times far from now, so a copy that took the current time cannot pass for the original.
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // utimensat takes the access time first and the modification time second; adding i
            // gives each font its own time, so a mix-up between two fonts shows as well.
            const struct timespec times[2] = {{1'000'000'000 + static_cast<time_t>(i), 123'456'789},
                                              {1'100'000'000 + static_cast<time_t>(i), 987'654'321}};
            ASSERT_EQ(::utimensat(AT_FDCWD, paths[i].c_str(), times, 0), 0);
            // The time is read back rather than taken from the array, so a file system that stores
            // coarser times does not fail the later comparison.
            struct stat st {};
            ::stat(paths[i].c_str(), &st);
            originals.push_back({read_bytes(paths[i]), st.st_mtim});
        }
    }

    std::string command(std::size_t trial) const {
        static const char* names[] = {"cmd_extract_unused", "cmd_sort_by_language", "cmd_handle_duplicates"};
        return names[trial % 3];
    }

    // Must choose by the same trial % 3 as command, or a command would get another one's
    // arguments. All three write to out, the one folder searched for leftovers afterwards.
    std::string arguments(std::size_t trial) const {
        const Json list = paths;
        switch (trial % 3) {
            case 0:
                return Json{{"paths", list},
                            {"destinationDir", out.native()},
                            {"mode", "move"},
                            {"organizeBy", "language_family"}}
                    .dump();
            case 1:
                return Json{{"paths", list},
                            {"sourceFolder", nullptr},
                            {"destinationDir", out.native()},
                            {"mode", "move"},
                            {"organizeBy", "family"}}
                    .dump();
            default:
                return Json{{"paths", list},
                            {"action", "archive"},
                            {"archiveDir", out.native()},
                            {"confirmPermanent", false}}
                    .dump();
        }
    }

    // Runs the command to its end, or kills it after the delay; the time it ran.
    Clock::duration run(const std::string& name, const std::string& args,
                        std::optional<std::chrono::microseconds> kill_after) {
        const auto started = Clock::now();
        const pid_t pid = start_invoke(dir.path(), name, args);
        EXPECT_GT(pid, 0);
        if (kill_after) {
            // SIGKILL cannot be caught, so the process gets no chance to clean up. If it has
            // already ended, it still holds its pid until waitpid below, so the signal cannot hit
            // another process.
            std::this_thread::sleep_for(*kill_after);
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A killed run may have finished first or died midway, so its status says nothing; only an
        // uninterrupted one must succeed.
        if (!kill_after) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
        }
        return Clock::now() - started;
    }

    // The next start (the window asks for the defaults first), then undo until nothing is left to undo.
    void start_and_undo_all() {
        ASSERT_EQ(invoke(dir.path(), "cmd_get_defaults").exit_code, 0);
        // Success is the refusal to undo for want of a snapshot, so at most two undos may do work
        // before it. A command killed before it left a snapshot reaches the refusal in the first
        // round.
        for (int round = 0; round < 3; ++round) {
            const auto undone = invoke(dir.path(), "cmd_undo_last");
            if (undone.exit_code != 0) {
                EXPECT_EQ(undone.err, "No rollback snapshots available to undo.\n");
                return;
            }
            EXPECT_EQ(Json::parse(undone.out)["failed_count"], 0) << undone.out;
        }
        ADD_FAILURE() << "undo never ran out of snapshots";
    }

    void expect_everything_back(const std::string& trial) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            struct stat st {};
            ASSERT_EQ(::stat(paths[i].c_str(), &st), 0) << trial << ": " << paths[i] << " is not back";
            // EXPECT_TRUE on the comparison keeps whole font files out of the failure message,
            // which EXPECT_EQ would print.
            EXPECT_TRUE(read_bytes(paths[i]) == originals[i].bytes) << trial << ": " << paths[i];
            EXPECT_EQ(st.st_mtim.tv_sec, originals[i].modified.tv_sec) << trial << ": " << paths[i];
            EXPECT_EQ(st.st_mtim.tv_nsec, originals[i].modified.tv_nsec) << trial << ": " << paths[i];
        }
        std::size_t left = 0;
        // The export tree may never have been created, and folders left in it are not counted,
        // only files.
        if (fs::exists(out))
            for (const auto& e : fs::recursive_directory_iterator(out))
                if (!e.is_directory()) ++left;
        EXPECT_EQ(left, 0u) << trial << ": files left in the export tree";
        EXPECT_EQ(tree_of(src).size(), paths.size()) << trial << ": extra files beside the fonts";
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(snapshot_files().empty()) << trial << ": " << snapshot_files().front();
    }

    std::vector<std::string> paths;
    std::vector<Original> originals;
    // Seeded anew on each run, so the kill moments differ; the failure texts carry the delay that
    // was drawn.
    std::mt19937 random{std::random_device{}()};
};

TEST_F(CrashTest, KilledOperationsAreUndoneCompletely) {
    ASSERT_EQ(paths.size(), kFonts);
    // An uninterrupted run proves the round trip first, and its time is the upper bound for the
    // delays drawn below, whichever command a trial uses.
    const auto full = run(command(0), arguments(0), std::nullopt);
    start_and_undo_all();
    expect_everything_back("uninterrupted");
    const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(full);
    // Nine trials give each of the three commands three kills.
    for (std::size_t trial = 0; trial < 9; ++trial) {
        const std::chrono::microseconds delay(
            std::uniform_int_distribution<long>(0, longest.count())(random));
        run(command(trial), arguments(trial), delay);
        start_and_undo_all();
        expect_everything_back(command(trial) + " killed after " + std::to_string(delay.count()) + " us");
        // An ASSERT in a helper leaves only that helper, so the test stops here itself: the next
        // trial would start from fonts that are not in place.
        if (HasFailure()) return;
    }
}

TEST_F(CrashTest, AKilledUndoFinishesWhenRunAgain) {
    run(command(0), arguments(0), std::nullopt);
    const auto longest =
        std::chrono::duration_cast<std::chrono::microseconds>(run("cmd_undo_last", "{}", std::nullopt));
    // No start_and_undo_all before this: a single undo must restore everything by itself.
    expect_everything_back("uninterrupted undo");
    for (std::size_t trial = 0; trial < 10; ++trial) {
        run(command(trial), arguments(trial), std::nullopt);
        const std::chrono::microseconds delay(
            std::uniform_int_distribution<long>(0, longest.count())(random));
        run("cmd_undo_last", "{}", delay);
        // The killed undo may have put back some fonts, all or none; the undo run here has to cope
        // with each of these states.
        start_and_undo_all();
        expect_everything_back(command(trial) + " undo killed after " + std::to_string(delay.count()) +
                               " us");
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace kernwell

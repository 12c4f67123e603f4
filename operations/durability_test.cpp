// Durability under injected faults and power cuts: every flush of a move, an archive, a sort and an undo
// fails in turn; the order of the calls is checked against the write-ahead rule; and a power cut before each
// call keeps only what was flushed, after which the real program must bring every font back.

#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "core/durable_io.h"
#include "core/fault_plan.h"
#include "operations/durability_trace.h"
#include "operations/extract.h"
#include "operations/flagged.h"
#include "operations/operation_fixture.h"
#include "operations/power_cut.h"
#include "operations/sort.h"
#include "operations/undo.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

// An operation under test with its other arguments already bound, so that the same fault loops can
// run over each of them.
struct Workflow {
    const char* name;
    std::function<OperationOutcome(const std::vector<std::string>&, const fs::path& out)> run;
};

// The tests below pick single workflows by position, 0 for the move extraction and 2 for the move
// sort, so the order of this table matters.
const Workflow kWorkflows[] = {
    {"move extraction",
     [](const auto& paths, const fs::path& out) {
         return extract_unused_fonts(paths, out, "move", "language_family");
     }},
    {"archive",
     [](const auto& paths, const fs::path& out) {
         return handle_flagged_fonts("Duplicates", paths, "archive", out, false);
     }},
    {"move sort",
     [](const auto& paths, const fs::path& out) {
         return sort_fonts(paths, std::nullopt, out, "move", "language_family");
     }},
};

// The calls that put data on disk. The fault loops fail each kind separately, because a run may
// use one kind for single files and another for a whole file system.
const DurableCall kFlushes[] = {DurableCall::Fsync, DurableCall::Fdatasync, DurableCall::Syncfs};

class DurabilityTest : public OperationTest {
  protected:
    // The bytes are read before any operation runs and are the reference that each later check
    // compares with.
    void SetUp() override {
        paths = fonts(12);
        for (const auto& path : paths) originals[path] = read_bytes(path);
    }

    // Runs the next command and then undo as processes until no snapshot is left: every font must be back.
    void expect_every_font_returns(const std::string& context) {
        // The first command runs in a process of its own and gives the program the chance to turn
        // a journal left behind into a snapshot, which the undo calls after it can then find.
        const auto next = invoke(dir.path(), "cmd_get_defaults");
        ASSERT_EQ(next.exit_code, 0) << context << ": " << next.err;
        // More than one snapshot may be waiting, so undo is repeated up to four times and stops at
        // the first non-zero exit. That exit must be the message that no snapshots are left;
        // another error is reported as a failure.
        for (int undo = 0; undo < 4; ++undo) {
            const auto undone = invoke(dir.path(), "cmd_undo_last");
            if (undone.exit_code != 0) {
                EXPECT_TRUE(undone.err.starts_with("No rollback snapshots")) << context << ": " << undone.err;
                break;
            }
        }
        for (const auto& [path, bytes] : originals) {
            ASSERT_TRUE(fs::exists(path)) << context << ": " << path << " did not come back";
            EXPECT_TRUE(read_bytes(path) == bytes) << context << ": " << path << " came back changed";
        }
    }

    // The moved files of the latest snapshot and where each came from.
    std::map<std::string, std::string> moves_of_latest() const {
        std::map<std::string, std::string> moves;
        // Copies are left out because their originals were never taken away. The key is the
        // canonical path, as the trace check looks up each deleted file by its path and a
        // different spelling would be passed over without a check.
        for (const auto& entry : latest_snapshot().entries)
            if (!entry.was_copy)
                moves[fs::weakly_canonical(entry.moved_to_path).native()] = entry.original_path;
        return moves;
    }

    std::size_t sources_gone() const {
        // Adds one for each original path that no longer exists, so it can be compared directly
        // with the counts in a result.
        std::size_t gone = 0;
        for (const auto& [path, bytes] : originals) gone += !fs::exists(path);
        return gone;
    }

    std::vector<std::string> paths;
    std::map<std::string, std::string> originals;
};

TEST_F(DurabilityTest, EverySourceIsDeletedOnlyAfterItsCopyItsFolderAndItsEntryAreFlushed) {
    for (const auto& workflow : kWorkflows) {
        // A plan without faults only records the calls. Its scope closes before the trace is read,
        // so the checks and the undo add nothing to it.
        FaultPlan plan;
        {
            DurableIoScope scope(plan);
            const auto result = workflow.run(paths, out);
            ASSERT_TRUE(result) << workflow.name << ": " << result.error();
            EXPECT_EQ(result->processed_count, paths.size()) << workflow.name;
        }
        // The helper returns how many source deletes it checked. Comparing that with the number of
        // fonts keeps the test from passing on a trace in which no delete was recognised.
        EXPECT_EQ(expect_sources_deleted_after_their_flushes(plan.trace()), paths.size()) << workflow.name;
        // This must be read before the undo, which uses up the snapshot the map is built from.
        const auto moves = moves_of_latest();
        FaultPlan undo_plan;
        {
            DurableIoScope scope(undo_plan);
            const auto undone = undo_last_operation();
            ASSERT_TRUE(undone) << undone.error();
            EXPECT_EQ(undone->processed_count, paths.size());
        }
        EXPECT_EQ(expect_moved_files_deleted_after_their_restores(undo_plan.trace(), moves), paths.size())
            << workflow.name << "'s undo";
        // Also resets the fonts for the next workflow, which needs the same paths in place.
        expect_every_font_returns(workflow.name);
    }
}

TEST_F(DurabilityTest, AFailedFlushDeletesNoSourceOfItsBatchAndEveryFontComesBack) {
    for (const auto& workflow : kWorkflows) {
        // A first run without faults counts the flushes of each kind, and the loops below then
        // fail number 1 up to that count, one per run. With 2 Fsync calls, for example, that makes
        // two runs for Fsync.
        std::map<DurableCall, std::size_t> calls;
        {
            FaultPlan counting;
            DurableIoScope scope(counting);
            ASSERT_TRUE(workflow.run(paths, out));
            for (const auto kind : kFlushes) calls[kind] = counting.count(kind);
        }
        ASSERT_GT(calls[DurableCall::Syncfs], 0u) << workflow.name << " never flushes a whole file system";
        expect_every_font_returns(workflow.name);
        for (const auto kind : kFlushes) {
            for (std::size_t n = 1; n <= calls[kind]; ++n) {
                const std::string context =
                    fmt::format("{} with {} #{} failing", workflow.name, durable_call_name(kind), n);
                FaultPlan plan;
                plan.fail(kind, n, EIO);
                OperationOutcome result;
                {
                    DurableIoScope scope(plan);
                    result = workflow.run(paths, out);
                }
                // The number of deletes isn't compared here, since a failed flush may rightly
                // leave sources in place; what must hold is the order before each delete that did
                // happen.
                expect_sources_deleted_after_their_flushes(plan.trace());
                if (result) {
                    // A font that was copied but kept its source counts as processed and as a
                    // fallback. With 12 fonts, 3 of them kept this way and none failed, processed
                    // is 12, fallback is 3 and 9 sources are gone.
                    const auto gone = sources_gone();
                    EXPECT_EQ(result->processed_count, paths.size() - result->failed_count) << context;
                    EXPECT_EQ(result->processed_count - result->copied_fallback_count, gone) << context;
                    // Files kept or failed, or a record not sealed, are said; a journal's removal that was
                    // not flushed needs no word, since recovery finds its snapshot placed.
                    if (gone < paths.size() || !result->snapshot_id) {
                        EXPECT_FALSE(result->notes.empty()) << context << ": the failure went unsaid";
                    }
                    if (gone < paths.size()) {
                        EXPECT_GT(result->copied_fallback_count + result->failed_count, 0u) << context;
                    }
                } else {
                    // An operation that returns an error promises that nothing was changed, so a
                    // single missing source breaks that promise.
                    EXPECT_EQ(sources_gone(), 0u)
                        << context << ": refused (" << result.error() << ") but deleted sources";
                }
                expect_every_font_returns(context);
            }
        }
    }
}

TEST_F(DurabilityTest, AFailedFlushDuringUndoKeepsTheMovedFileAndTheNextUndoFinishes) {
    std::size_t syncs = 0;
    {
        ASSERT_TRUE(kWorkflows[0].run(paths, out));
        FaultPlan counting;
        DurableIoScope scope(counting);
        ASSERT_TRUE(undo_last_operation());
        // The sum only proves that an undo flushes at all; the loop below finds its own end for
        // each kind.
        for (const auto kind : kFlushes) syncs += counting.count(kind);
    }
    ASSERT_GT(syncs, 0u);
    for (const auto kind : kFlushes) {
        // There is no upper bound in the loop head: each round compares n with the calls its own
        // run made and stops once n has reached them. A kind that undo doesn't use still gets one
        // round, with a fault that never strikes.
        for (std::size_t n = 1;; ++n) {
            // Each round needs a fresh move to undo, which works because the previous round ended
            // with the fonts back at their paths.
            ASSERT_TRUE(kWorkflows[0].run(paths, out));
            const auto moves = moves_of_latest();
            FaultPlan plan;
            plan.fail(kind, n, EIO);
            OperationOutcome undone;
            {
                DurableIoScope scope(plan);
                undone = undo_last_operation();
            }
            const std::string context = fmt::format("undo with {} #{} failing", durable_call_name(kind), n);
            expect_moved_files_deleted_after_their_restores(plan.trace(), moves);
            ASSERT_TRUE(undone) << context << ": " << undone.error();
            if (undone->processed_count < paths.size()) {
                EXPECT_FALSE(undone->notes.empty()) << context;
            }
            expect_every_font_returns(context);
            if (n >= plan.count(kind)) break;
        }
    }
}

TEST_F(DurabilityTest, AWithdrawalThatCannotBeWrittenStopsTheRecordingAndItsFileStays) {
    FaultPlan plan;
    // The first font's link succeeds and the second one's fails after its entry is already in the
    // journal. That entry must be withdrawn, and the second fault makes exactly that write fail.
    plan.fail(DurableCall::Linkat, 2, EEXIST);  // the second name is taken after all
    plan.fail_writes_of("\"retract\"", EIO);
    OperationOutcome result;
    {
        DurableIoScope scope(plan);
        result = kWorkflows[0].run(paths, out);
    }
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->processed_count, 1u);
    // The ten fonts after it count neither as processed nor as failed: once recording has stopped,
    // the operation leaves its loop before it reaches them.
    EXPECT_EQ(result->failed_count, 1u);
    EXPECT_EQ(sources_gone(), 1u) << "only the file before the one that could not be withdrawn moved";
    ASSERT_FALSE(result->notes.empty());
    EXPECT_EQ(
        result->notes.front(),
        fmt::format("Could not record {} for undo (Input/output error (os error 5)), so it and the files "
                    "after it were not touched.",
                    paths[1]));
    EXPECT_EQ(expect_sources_deleted_after_their_flushes(plan.trace()), 1u);
    EXPECT_EQ(latest_snapshot().entries.size(), 2u)
        << "the entry whose withdrawal failed stays, and undo passes it over";
    expect_every_font_returns("a failed withdrawal");
}

// Runs the operation (or its undo) under the power-cut model, then for every state a cut can leave rebuilds
// the folder tree as the disk holds it and lets the real program recover.
class PowerCutTest : public DurabilityTest {
  protected:
    // Replaces the base set-up without calling it, so these tests work on kFonts fonts and not on
    // twelve.
    void SetUp() override {
        paths = fonts(kFonts);
        for (const auto& path : paths) originals[path] = read_bytes(path);
    }

    // Flushes what was written before the run, so that the starting fonts don't depend on a flush
    // the run itself has to make.
    void replay(const std::string& what, const std::function<void()>& run) {
        ::sync();
        FaultPlan plan;
        // The model is attached to the plan and the folder before the scope opens, so it sees the
        // run from its first call.
        PowerCut cut(plan, dir.path());
        {
            DurableIoScope scope(plan);
            run();
        }
        // With very few states the loop below would pass while testing next to nothing.
        ASSERT_GT(cut.states(), 3u) << what << " flushed almost nothing";
        RecordProperty("states", static_cast<int>(cut.states()));
        RecordProperty("calls", static_cast<int>(plan.trace().size()));
        for (std::size_t state = 0; state < cut.states(); ++state) {
            // Each state is rebuilt twice, for a cut just after its flush and for one just before
            // the next flush. The second variant covers deletes that may have reached the disk in
            // between without being flushed.
            for (const bool deletes : {false, true}) {
                cut.restore(state, deletes);
                expect_every_font_returns(fmt::format("{}, cut {} flush {} of {}", what,
                                                      deletes ? "just before the one after" : "just after",
                                                      state, cut.states() - 1));
                // A fatal assertion in the helper returns only from the helper, so without this
                // check the loop would go on through the remaining states after a font was lost.
                if (HasFatalFailure()) return;
            }
        }
    }

    static constexpr std::size_t kFonts = 300;
};

TEST_F(PowerCutTest, AMoveCutAtAnyCallLosesNoFont) {
    replay("a move extraction", [&] { ASSERT_TRUE(kWorkflows[0].run(paths, out)); });
}

TEST_F(PowerCutTest, AnUndoCutAtAnyCallLosesNoFont) {
    // The sort runs before the replay, outside the model, so that only the calls of the undo are
    // cut.
    ASSERT_TRUE(kWorkflows[2].run(paths, out));
    replay("an undo", [&] { ASSERT_TRUE(undo_last_operation()); });
}

}  // namespace
}  // namespace kernwell

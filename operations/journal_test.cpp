/*
 * Checks the journal on real files in temporary folders, first in normal use and then with planted
 * write and flush failures. Most tests leave a journal behind as a dead process would, run
 * recovery, and compare the snapshot or the folder's contents with what had been recorded. The
 * fault tests install a plan that makes a chosen numbered call fail, so their numbers depend on
 * the order of writes and flushes in the journal code; changing that order means renumbering them.
 */
#include "operations/journal.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "core/durable_io.h"
#include "core/fault_plan.h"
#include "operations/operation_lock.h"
#include "operations/power_cut.h"
#include "operations/snapshot_store.h"
#include "operations/test_support.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

// The label parts keep their own spaces, so recovering two entries gives "Extract 2 fonts to
// Glyphdock".
const JournalHeader kHeader{"snap_20240102_030405_extract", "Extract ", " fonts to Glyphdock", "/out"};

std::vector<fs::path> journals_in(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (is_journal_name(e.path().filename().native())) found.push_back(e.path());
    return found;
}

// A journal whose process died: the object goes, the file stays.
fs::path abandoned_journal(const fs::path& folder, const std::vector<RollbackEntry>& entries) {
    // The object ends with this function without seal or discard, which are what would remove the
    // file. Its path is copied into the result before that.
    auto journal = Journal::create(folder, kHeader).value();
    for (const auto& entry : entries) EXPECT_TRUE(journal.add(entry));
    EXPECT_TRUE(journal.flush());
    return journal.path();
}

TEST(Journal, ItsNameIsNeverASnapshotCandidate) {
    TempDir dir;
    // No entries: the file holds its header line only.
    const auto path = abandoned_journal(dir.path(), {});
    EXPECT_TRUE(is_journal_name(path.filename().native())) << path;
    EXPECT_FALSE(is_snapshot_name(path.filename().native())) << path;
    EXPECT_EQ(latest_snapshot_file(dir.path()).error(), SnapshotAbsence::NoSnapshot);
}

TEST(Journal, RecoveryTurnsWhatWasRecordedIntoASnapshot) {
    TempDir dir;
    const auto path = abandoned_journal(dir.path(), {{"/src/a.ttf", "/out/a.ttf", false},
                                                     {"/src/b.ttf", "/out/b.ttf", false},
                                                     {"/src/c.ttf", "/out/c.ttf", false}});
    {
        // What the operation wrote after the last flush: a kept source, a withdrawn name, a torn line.
        std::ofstream append(path, std::ios::app);
        // Step by step: "kept" 1 marks b as a copy, "retract" drops c, and the entry for d has no
        // closing newline and is ignored. That leaves a as a move and b as a copy.
        append << "{\"kept\":1}\n{\"retract\":true}\n{\"entry\":{\"original_path\":\"/src/d.ttf\",\"mov";
    }
    recover_journals(dir.path());
    EXPECT_TRUE(journals_in(dir.path()).empty());
    // No sealed line was written, so the snapshot takes its name from the header's recovery_id.
    const auto snapshot = read_snapshot(dir / (kHeader.recovery_id + ".json")).value();
    EXPECT_EQ(snapshot.id, kHeader.recovery_id);
    // The number is the two entries that remain, not the three first added.
    EXPECT_EQ(snapshot.action_label, "Extract 2 fonts to Glyphdock");
    EXPECT_EQ(snapshot.destination_dir, "/out");
    ASSERT_EQ(snapshot.entries.size(), 2u);
    EXPECT_EQ(snapshot.entries[0].original_path, "/src/a.ttf");
    EXPECT_FALSE(snapshot.entries[0].was_copy);
    EXPECT_TRUE(snapshot.entries[1].was_copy) << "its source was kept";
}

TEST(Journal, RecoveryNeverDuplicatesASealedSnapshotAndDropsEmptyOrHeaderlessJournalsAndUnplacedSnapshots) {
    TempDir dir;
    auto journal = Journal::create(dir.path(), kHeader).value();
    ASSERT_TRUE(journal.add({"/src/a.ttf", "/out/a.ttf", false}));
    const auto path = journal.path();
    // Sealed, then killed before the journal was removed: the snapshot stands, the journal is left over.
    const auto sealed = journal.seal("snap_20240102_030406_extract", "Extract 1 fonts to Glyphdock").value();
    EXPECT_FALSE(fs::exists(path));
    // seal has removed the journal, so the leftover is written again by hand. Its recovery_id
    // differs from the sealed name: if recovery ignored the sealed line, a second snapshot,
    // snap_x.json, would show up in the listing below.
    std::ofstream(path)
        << "{\"journal\":1,\"recovery_id\":\"snap_x\",\"label_before\":\"\",\"label_after\":\"\","
           "\"destination_dir\":\"/out\"}\n"
        << "{\"entry\":{\"original_path\":\"/src/a.ttf\",\"moved_to_path\":\"/out/a.ttf\","
           "\"was_copy\":false}}\n"
        << "{\"sealed\":\"" << sealed << "\"}\n";
    // A header without entries, which recovery has to remove without making a snapshot.
    abandoned_journal(dir.path(), {});
    // Cut off before its newline, so not even the header can be read.
    std::ofstream(dir / "unfinished-torn00.journal") << "{\"journal\":1,\"recov";
    // A seal killed after writing its temporary file and before placing it: the journal above is the record.
    std::ofstream(dir / ".pending-snapshot-Ab12Cd") << "{\"id\":\"snap_20240102_030406_extract\"";
    recover_journals(dir.path());
    EXPECT_TRUE(journals_in(dir.path()).empty());
    std::vector<fs::path> snapshots;
    for (const auto& e : fs::directory_iterator(dir.path())) snapshots.push_back(e.path().filename());
    // The whole folder is compared, which also proves that the pending file and all three journals
    // are gone.
    EXPECT_EQ(snapshots, std::vector<fs::path>{sealed + ".json"});
}

TEST(Journal, ALiveOperationsJournalIsLeftAlone) {
    TempDir dir;
    // Held to the end of the test, so the abandoned file looks like the journal of an operation
    // still running.
    auto lock = OperationLock::take(dir.path());
    ASSERT_TRUE(lock);
    const auto path = abandoned_journal(dir.path(), {{"/src/a.ttf", "/out/a.ttf", false}});
    // The finder tries recovery first, cannot get the lock, and so finds only the journal, which
    // is no snapshot.
    EXPECT_EQ(find_latest_snapshot(dir.path()).error(), SnapshotAbsence::NoSnapshot);
    EXPECT_TRUE(fs::exists(path)) << "its owner still holds the lock";
    // A second take is refused at once and does not wait, even within the same process.
    EXPECT_EQ(OperationLock::take(dir.path()).error(), std::errc::resource_unavailable_try_again);
}

TEST(Journal, TheFinderRecoversOnceTheOwnerIsGone) {
    TempDir dir;
    abandoned_journal(dir.path(), {{"/src/a.ttf", "/out/a.ttf", false}});
    // Nobody holds the lock here, so the finder itself turns the journal into the snapshot it then
    // returns.
    const auto latest = find_latest_snapshot(dir.path());
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->filename(), kHeader.recovery_id + ".json");
    EXPECT_EQ(read_snapshot(*latest).value().action_label, "Extract 1 fonts to Glyphdock");
}

const RollbackEntry kA{"/src/a.ttf", "/out/a.ttf", false};
const RollbackEntry kB{"/src/b.ttf", "/out/b.ttf", false};

// Keeps the order of the entries, so the comparisons below check the order as well as the content.
std::vector<std::string> originals_in(const RollbackSnapshot& snapshot) {
    std::vector<std::string> paths;
    for (const auto& entry : snapshot.entries) paths.push_back(entry.original_path);
    return paths;
}

// The writer's own faults: what recovery reads back is exactly what the journal's object says it holds.
TEST(JournalFaults, WhatRecoveryReadsIsWhatTheWriterCounted) {
    // Each case plants one fault, or none, and names the entries that must remain. That one list
    // is checked twice, against the journal object and against the recovered snapshot.
    struct Case {
        const char* what;
        std::function<void(FaultPlan&)> plant;  // writes: 1 header, 2 entry a, 3 entry b, 4 the withdrawal
        bool withdraw;
        std::vector<std::string> counted;
    };
    // In the second case, 10 bytes of a's line reach the file before the error. Were they not cut
    // off, b's line would be joined to them, recovery would stop there, and neither entry would be
    // read.
    const Case cases[] = {
        {"a failed append is not counted",
         [](FaultPlan& plan) { plan.fail(DurableCall::Write, 2, ENOSPC); },
         false,
         {"/src/b.ttf"}},
        {"a line cut short is cut off again, so the next one is read",
         [](FaultPlan& plan) { plan.cut_write(2, 10, ENOSPC); },
         false,
         {"/src/b.ttf"}},
        {"a withdrawal that was not written withdraws nothing",
         [](FaultPlan& plan) { plan.fail(DurableCall::Write, 4, EIO); },
         true,
         {"/src/a.ttf", "/src/b.ttf"}},
        {"a written withdrawal withdraws", [](FaultPlan&) {}, true, {"/src/a.ttf"}},
    };
    for (const auto& c : cases) {
        // A new folder and a new plan for each case, so neither files nor call counts carry over.
        TempDir dir;
        FaultPlan plan;
        c.plant(plan);
        fs::path path;
        {
            // Ends with the block, after the journal object, so the recovery below runs outside
            // the planted faults.
            DurableIoScope scope(plan);
            auto journal = Journal::create(dir.path(), kHeader).value();
            path = journal.path();
            (void)journal.add(kA);  // may fail: that is the case
            // Must succeed even when a has just failed: a failed append whose remains were cut off
            // does not block later ones.
            ASSERT_TRUE(journal.add(kB)) << c.what;
            if (c.withdraw) {
                // One entry counted means the withdrawal was written; two mean that it failed and
                // both entries stay.
                EXPECT_EQ(journal.retract_last().has_value(), c.counted.size() == 1) << c.what;
            }
            ASSERT_TRUE(journal.flush()) << c.what;
            std::vector<std::string> held;
            for (const auto& entry : journal.entries()) held.push_back(entry.original_path);
            EXPECT_EQ(held, c.counted) << c.what;
        }
        recover_journals(dir.path());
        EXPECT_EQ(originals_in(read_snapshot(dir / (kHeader.recovery_id + ".json")).value()), c.counted)
            << c.what;
    }
}

TEST(JournalFaults, AJournalGoesOnlyOnceItsSnapshotsNameIsOnDisk) {
    TempDir dir;
    FaultPlan plan;
    // The journal's own flush uses fdatasync and is not counted among these calls. With the third
    // one failing, the snapshot already has its name, but that name is not known to be on disk.
    plan.fail(DurableCall::Fsync, 3, EIO);  // 1 the journal's folder, 2 the snapshot's content, 3 its name
    fs::path path;
    {
        DurableIoScope scope(plan);
        auto journal = Journal::create(dir.path(), kHeader).value();
        path = journal.path();
        ASSERT_TRUE(journal.add(kA));
        // seal has to report the failure and leave the journal, although the snapshot file can
        // already be seen in the folder.
        const auto sealed = journal.seal("snap_20240102_030406_extract", "Extract 1 fonts to Glyphdock");
        ASSERT_FALSE(sealed) << "the snapshot's folder was not flushed";
        EXPECT_EQ(sealed.error(), "Failed writing snapshot: Input/output error (os error 5)");
    }
    EXPECT_TRUE(fs::exists(path)) << "the journal went before its snapshot's name was on disk";
    // The journal carries its sealed line and the snapshot it names exists, so recovery only
    // removes the journal. A second snapshot under the header's recovery_id would be the copy that
    // the last check rules out.
    recover_journals(dir.path());
    EXPECT_FALSE(fs::exists(path));
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"snap_20240102_030406_extract.json"}) << "one snapshot, no copy";
}

TEST(JournalFaults, AJournalWhoseFolderCannotBeFlushedIsNotCreated) {
    TempDir dir;
    FaultPlan plan;
    // The first fsync is the folder flush in create, made after the header was written. The file
    // exists by then, so the empty folder at the end shows that create removed it again.
    plan.fail(DurableCall::Fsync, 1, EIO);
    DurableIoScope scope(plan);
    const auto journal = Journal::create(dir.path(), kHeader);
    ASSERT_FALSE(journal);
    EXPECT_EQ(journal.error(), std::errc::io_error);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(JournalFaults, AFlushedEntrySurvivesAPowerCut) {
    TempDir dir;
    FaultPlan plan;
    PowerCut cut(plan, dir.path());
    {
        DurableIoScope scope(plan);
        auto journal = Journal::create(dir.path(), kHeader).value();
        ASSERT_TRUE(journal.add(kA));
        ASSERT_TRUE(journal.flush());
        ASSERT_TRUE(journal.add(kB));  // never flushed
        // Takes the last of the recorded states, at index states() - 1, while the journal is still
        // open. Only a was flushed, so only a may come back.
        cut.restore(cut.states() - 1);
    }
    recover_journals(dir.path());
    EXPECT_EQ(originals_in(read_snapshot(dir / (kHeader.recovery_id + ".json")).value()),
              std::vector<std::string>{"/src/a.ttf"});
}

TEST(JournalFaults, AJournalLargerThanRecoveryReadsIsLeftWholeAndInPlace) {
    TempDir dir;
    const auto path = abandoned_journal(dir.path(), {kA});
    // One byte above the limit, 268435457 in all. The header and the entry still stand at the
    // front, so the journal is left alone because of its size and not because its lines are
    // unreadable.
    fs::resize_file(path, (256u << 20) + 1);
    recover_journals(dir.path());
    ASSERT_TRUE(fs::exists(path)) << "it may be all that is left of an operation";
    // The size is checked too, since recovery must not shorten the file either.
    EXPECT_EQ(fs::file_size(path), (256u << 20) + 1);
    EXPECT_EQ(latest_snapshot_file(dir.path()).error(), SnapshotAbsence::NoSnapshot);
}

}  // namespace
}  // namespace kernwell

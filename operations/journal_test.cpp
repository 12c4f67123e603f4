#include "operations/journal.h"

#include <gtest/gtest.h>

#include "operations/operation_lock.h"
#include "operations/snapshot_store.h"
#include "operations/test_support.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

const JournalHeader kHeader{"snap_20240102_030405_extract", "Extract ", " fonts to Glyphdock", "/out"};

std::vector<fs::path> journals_in(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (is_journal_name(e.path().filename().native())) found.push_back(e.path());
    return found;
}

// A journal whose process died: the object goes, the file stays.
fs::path abandoned_journal(const fs::path& folder, const std::vector<RollbackEntry>& entries) {
    auto journal = Journal::create(folder, kHeader).value();
    for (const auto& entry : entries) EXPECT_TRUE(journal.add(entry));
    EXPECT_TRUE(journal.flush());
    return journal.path();
}

TEST(Journal, ItsNameIsNeverASnapshotCandidate) {
    TempDir dir;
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
        append << "{\"kept\":1}\n{\"retract\":true}\n{\"entry\":{\"original_path\":\"/src/d.ttf\",\"mov";
    }
    recover_journals(dir.path());
    EXPECT_TRUE(journals_in(dir.path()).empty());
    const auto snapshot = read_snapshot(dir / (kHeader.recovery_id + ".json")).value();
    EXPECT_EQ(snapshot.id, kHeader.recovery_id);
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
    std::ofstream(path)
        << "{\"journal\":1,\"recovery_id\":\"snap_x\",\"label_before\":\"\",\"label_after\":\"\","
           "\"destination_dir\":\"/out\"}\n"
        << "{\"entry\":{\"original_path\":\"/src/a.ttf\",\"moved_to_path\":\"/out/a.ttf\","
           "\"was_copy\":false}}\n"
        << "{\"sealed\":\"" << sealed << "\"}\n";
    abandoned_journal(dir.path(), {});
    std::ofstream(dir / "unfinished-torn00.journal") << "{\"journal\":1,\"recov";
    // A seal killed after writing its temporary file and before placing it: the journal above is the record.
    std::ofstream(dir / ".pending-snapshot-Ab12Cd") << "{\"id\":\"snap_20240102_030406_extract\"";
    recover_journals(dir.path());
    EXPECT_TRUE(journals_in(dir.path()).empty());
    std::vector<fs::path> snapshots;
    for (const auto& e : fs::directory_iterator(dir.path())) snapshots.push_back(e.path().filename());
    EXPECT_EQ(snapshots, std::vector<fs::path>{sealed + ".json"});
}

TEST(Journal, ALiveOperationsJournalIsLeftAlone) {
    TempDir dir;
    auto lock = OperationLock::take(dir.path());
    ASSERT_TRUE(lock);
    const auto path = abandoned_journal(dir.path(), {{"/src/a.ttf", "/out/a.ttf", false}});
    EXPECT_EQ(find_latest_snapshot(dir.path()).error(), SnapshotAbsence::NoSnapshot);
    EXPECT_TRUE(fs::exists(path)) << "its owner still holds the lock";
    EXPECT_EQ(OperationLock::take(dir.path()).error(), std::errc::resource_unavailable_try_again);
}

TEST(Journal, TheFinderRecoversOnceTheOwnerIsGone) {
    TempDir dir;
    abandoned_journal(dir.path(), {{"/src/a.ttf", "/out/a.ttf", false}});
    const auto latest = find_latest_snapshot(dir.path());
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->filename(), kHeader.recovery_id + ".json");
    EXPECT_EQ(read_snapshot(*latest).value().action_label, "Extract 1 fonts to Glyphdock");
}

}  // namespace
}  // namespace kernwell

/*
 * Runs the snapshot store against real temporary folders, covering writes, clashing identifiers,
 * the pick of the latest file, read faults and the size limit. Every test that needs files makes
 * its own TempDir, so no state passes from one to the next. The write tests check the identifier
 * handed back as well as the file, because a clash can make it differ from the one asked for. The
 * size test goes the whole way round, from budget to text, refusal, a smaller write and the read
 * back.
 */
#include "operations/snapshot_store.h"

#include <iterator>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "operations/snapshot_format.h"
#include "operations/test_support.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

// Only the id varies, so sample(*id) can rebuild the snapshot that a write under that id should
// have left on disk.
RollbackSnapshot sample(const std::string& id) {
    return {id,
            "Archived 1 Duplicates fonts",
            "2024-01-02T03:04:05+00:00",
            "/a",
            {{"/o.ttf", "/a/o.ttf", false}}};
}

TEST(WriteSnapshot, CreatesTheFolderAndWritesTheLayout) {
    TempDir dir;
    // None of these three levels exists yet, so the write has to create the parents as well as the
    // last folder.
    const auto folder = dir / "Documents/Kernwell_Backups/snapshots";
    auto id = write_snapshot(sample("snap_20240102_030405_duplicates"), folder);
    ASSERT_TRUE(id) << id.error();
    EXPECT_EQ(*id, "snap_20240102_030405_duplicates");
    EXPECT_EQ(read_bytes(folder / (*id + ".json")), snapshot_text(sample(*id)).value());
    EXPECT_EQ(tree_of(folder).size(), 1u) << "no temporary file left behind";
}

// The suffix is chosen by what already lies in the folder: the first write takes the plain name,
// the second finds it taken and gets _2, the third finds both taken and gets _3.
TEST(WriteSnapshot, SameIdentifierNeverReplacesAnEarlierFile) {
    TempDir dir;
    const auto first = write_snapshot(sample("snap_1_duplicates"), dir.path()).value();
    const auto second = write_snapshot(sample("snap_1_duplicates"), dir.path()).value();
    const auto third = write_snapshot(sample("snap_1_duplicates"), dir.path()).value();
    EXPECT_EQ(first, "snap_1_duplicates");
    EXPECT_EQ(second, "snap_1_duplicates_2");
    EXPECT_EQ(third, "snap_1_duplicates_3");
    // The id inside the file changes along with the file name; a snapshot that kept the id passed
    // in would name the first file instead of its own.
    EXPECT_EQ(read_snapshot(dir / "snap_1_duplicates_2.json").value().id, second) << "the id names its file";
    EXPECT_EQ(find_latest_snapshot(dir.path()).value(), dir / "snap_1_duplicates_3.json");
}

TEST(WriteSnapshot, FolderThatCannotBeCreated) {
    TempDir dir;
    // A regular file stands where a parent folder is needed, so creating the folder fails with the
    // system's own text, which the error carries behind its prefix.
    write_bytes(dir / "Kernwell_Backups", "a file in the way");
    auto written = write_snapshot(sample("snap_x"), dir / "Kernwell_Backups/snapshots");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Failed creating snapshot folder: Not a directory (os error 20)");
}

TEST(FindLatestSnapshot, GreatestJsonNameInByteOrder) {
    struct Case {
        std::vector<std::string> names;
        std::optional<std::string> latest;
    };
    // The numbers count only between names that are otherwise equal: _11 beats _9, which plain
    // byte order would put last. Between different names the bytes decide, so
    // snap_1_sort_language.json beats snap_1_extract_10.json because 's' follows 'e', and
    // snap_0_sort_x_12.json loses at its '0' whatever its suffix. No "snap_" prefix is needed, as
    // zzz.json shows, but the extension must match in case and end the name.
    const Case cases[] = {
        {{"snap_20240102_030405_extract.json", "snap_20240102_030405_sort_family.json",
          "snap_20231231_235959_extract.json"},
         "snap_20240102_030405_sort_family.json"},
        {{"snap_20240102_030405_corrupted.json", "snap_20240102_030405_duplicates.json"},
         "snap_20240102_030405_duplicates.json"},
        {{"snap_20240102_030405_extract.json", "zzz.json"}, "zzz.json"},
        {{"snap_20240102_030405_extract.json", "notes.JSON", "zz.json.bak", ".json", "zzz"},
         "snap_20240102_030405_extract.json"},
        {{"notes.JSON", ".pending-snapshot-abc123", "unfinished-abc123.journal", ".kernwell-operation.lock",
          "snap_1_extract.json.unresolved"},
         std::nullopt},
        {{".json", "notes.JSON"}, ".json"},
        {{"snap_1_extract.json", "snap_1_extract_2.json", "snap_1_extract_9.json", "snap_1_extract_10.json",
          "snap_1_extract_11.json"},
         "snap_1_extract_11.json"},
        {{"snap_1_extract_10.json", "snap_1_sort_language.json", "snap_0_sort_x_12.json"},
         "snap_1_sort_language.json"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // All files hold the same "{}" and are written in list order. In the first case the 2023
        // name is written last and still loses, so a pick by modification time would fail here.
        for (const auto& name : c.names) write_bytes(dir / name, "{}");
        auto latest = find_latest_snapshot(dir.path());
        if (c.latest) {
            ASSERT_TRUE(latest) << c.names.size();
            EXPECT_EQ(latest->filename(), *c.latest);
        } else {
            // An empty folder and one that holds only other kinds of file give the same answer;
            // NoFolder is kept for a path that does not exist, as checked after the loop.
            ASSERT_FALSE(latest);
            EXPECT_EQ(latest.error(), SnapshotAbsence::NoSnapshot);
        }
    }
    EXPECT_EQ(find_latest_snapshot("/nonexistent/kernwell").error(), SnapshotAbsence::NoFolder);
}

TEST(ReadSnapshot, KeepsReadAndParseFaultsApart) {
    TempDir dir;
    // The byte 0xff occurs nowhere in valid UTF-8, so this file fails as a Read fault before its
    // JSON matters. The next file is valid UTF-8 that ends where a value should start, which makes
    // it a Parse fault.
    write_bytes(dir / "bad.json", "{\"id\": \"\xff\"}");
    write_bytes(dir / "broken.json", "{\"id\": ");
    struct Case {
        fs::path path;
        SnapshotReadError::Kind kind;
        std::string message_start;
    };
    const Case cases[] = {
        {dir / "missing.json", SnapshotReadError::Kind::Read, "No such file or directory"},
        {dir / "bad.json", SnapshotReadError::Kind::Read, "stream did not contain valid UTF-8"},
        {dir.path(), SnapshotReadError::Kind::Read, "Is a directory"},
        {dir / "broken.json", SnapshotReadError::Kind::Parse, "syntax error"},
    };
    for (const auto& c : cases) {
        auto read = read_snapshot(c.path);
        ASSERT_FALSE(read) << c.path;
        EXPECT_EQ(read.error().kind, c.kind) << c.path;
        // Only the start is compared, which leaves room for details after it.
        EXPECT_TRUE(read.error().message.starts_with(c.message_start)) << read.error().message;
    }
}

// 100,000 fonts with long names, some with characters that the JSON text escapes: the budget an operation
// keeps is exact up to the room left for labels, a snapshot beyond the reader's limit is never written, and
// the largest part within the budget reads back whole.
TEST(SnapshotSize, AHundredThousandLongNamesAreNeverWrittenBeyondWhatTheReaderTakes) {
    TempDir dir;
    const std::string destination = "/media/stick/Kernwell_Export/For_Glyphdock";
    RollbackSnapshot snapshot{"snap_20240102_030405_extract",
                              "Extract 100000 fonts to Glyphdock",
                              "2024-01-02T03:04:05.123+01:00",
                              destination,
                              {}};
    // The two paths of an entry with a "plain" name take 694 bytes before any field names or
    // escapes, so 100,000 such entries come to 69,400,000 bytes against the limit of 67,108,864.
    const std::string oddities[] = {"plain",     "quote\"d", "back\\slash",
                                    "new\nline", "\x01ctl",  "caf\xC3\xA9"};
    std::size_t budget = snapshot_frame_bytes(destination);
    std::size_t fitting = 0;
    for (std::size_t i = 0; i < 100'000; ++i) {
        const std::string name =
            fmt::format("{}-{:06}-{}.ttf", oddities[i % std::size(oddities)], i, std::string(300, 'n'));
        snapshot.entries.push_back({"/home/user/fonts/" + name, destination + "/" + name, i % 3 == 0});
        budget += entry_text_bytes(snapshot.entries.back());
        // The budget only grows, so this ends as the length of the longest run of leading entries
        // that still fits.
        if (budget <= kMaxSnapshotBytes) fitting = i + 1;
    }
    // Making the text has no size limit of its own; the refusal below comes from write_snapshot.
    const auto text = snapshot_text(snapshot).value();
    ASSERT_GT(text.size(), kMaxSnapshotBytes) << "the case must be one the reader refuses";
    EXPECT_LE(text.size(), budget);
    EXPECT_GE(text.size() + 4096, budget) << "the budget is the text's size, plus room for labels";

    const auto refused = write_snapshot(snapshot, dir.path());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "Failed writing snapshot: it would be larger than the 64 MiB a snapshot may hold");
    EXPECT_TRUE(tree_of(dir.path()).empty()) << "nothing written, no temporary file left";

    // Cut back to the last count within the budget, the same snapshot must now be accepted.
    // Checking the last entry as well as the count shows that the end of the file was not lost.
    snapshot.entries.resize(fitting);
    const auto id = write_snapshot(snapshot, dir.path());
    ASSERT_TRUE(id) << id.error();
    const auto back = read_snapshot(dir / (*id + ".json"));
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->entries.size(), fitting);
    EXPECT_EQ(back->entries.back().moved_to_path, snapshot.entries.back().moved_to_path);
}

}  // namespace
}  // namespace kernwell

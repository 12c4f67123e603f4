/*
 * Checks the defaults from inside and outside: by calling collect_defaults under a HomeGuard, and
 * by running the program's invoke command with its own HOME and working folder. Each test has its
 * own TempDir, so the expected paths and the snapshots found depend on that folder alone.
 */
#include "app/commands/defaults.h"

#include <gtest/gtest.h>

#include "core/json_form.h"
#include "operations/snapshot_store.h"
#include "operations/test_support.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

RollbackSnapshot snapshot(const std::string& id) {
    return {id,
            "Extract 1 fonts to Glyphdock",
            "2024-01-02T03:04:05+00:00",
            "/out",
            {{"/a.ttf", "/out/a.ttf", true}}};
}

TEST(CollectDefaults, FoldersUnderDocumentsAndNothingCreated) {
    TempDir dir;
    fs::create_directories(dir / "ann/Documents");
    // The second home ends in a slash and must give the same paths, without a doubled slash.
    for (const std::string& home : {(dir / "ann").native(), (dir / "ann").native() + "/"}) {
        HomeGuard guard(home);
        const AppDefaults d = collect_defaults();
        const std::string docs = (dir / "ann/Documents").native();
        EXPECT_EQ(d.export_for_glyphdock, docs + "/Kernwell_Export/For_Glyphdock") << home;
        EXPECT_EQ(d.archive_root, docs + "/Kernwell_Archive");
        EXPECT_EQ(d.sorted_by_language, docs + "/Kernwell_Sorted_By_Language");
        EXPECT_EQ(d.sorted_by_family, docs + "/Kernwell_Sorted_By_Family");
        EXPECT_EQ(d.snapshots_dir, docs + "/Kernwell_Backups/snapshots");
        EXPECT_EQ(d.latest_snapshot, std::nullopt);
        EXPECT_EQ(d.os_name, "linux");
    }
    EXPECT_TRUE(fs::is_empty(dir / "ann/Documents")) << "no folder is created";

    // With no Documents folder the home itself becomes the base, so the archive moves up to
    // ann/Kernwell_Archive.
    fs::remove(dir / "ann/Documents");
    HomeGuard guard(dir / "ann");
    EXPECT_EQ(collect_defaults().archive_root, (dir / "ann/Kernwell_Archive").native());
}

TEST(CollectDefaults, OnlyTheLatestSnapshotCounts) {
    TempDir dir;
    HomeGuard guard(dir.path());
    const auto folder = dir / "Kernwell_Backups/snapshots";
    // Both ids carry the time 20240102_030405. The one expected as the latest, ending in
    // sort_family, comes later by name and is also written last.
    write_snapshot(snapshot("snap_20240102_030405_extract"), folder).value();
    write_snapshot(snapshot("snap_20240102_030405_sort_family"), folder).value();
    const auto latest = collect_defaults().latest_snapshot;
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->id, "snap_20240102_030405_sort_family");
    ASSERT_EQ(latest->entries.size(), 1u);
    EXPECT_EQ(latest->entries[0].moved_to_path, "/out/a.ttf");

    // The year 2099 puts this file ahead of the two good ones, and its text does not parse as
    // JSON.
    write_bytes(folder / "snap_20990101_000000_extract.json", "{ broken");
    EXPECT_EQ(collect_defaults().latest_snapshot, std::nullopt) << "no fall back to an older file";
}

TEST(CollectDefaults, AnsweredByTheProgram) {
    TempDir dir;
    const auto run =
        run_process({KERNWELL_BINARY, "invoke", "cmd_get_defaults"}, {{"HOME", std::nullopt}}, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Json answer = Json::parse(run.out);
    EXPECT_EQ(answer["sorted_by_family"], (dir / "Kernwell_Sorted_By_Family").native())
        << "HOME unset: working folder";
    EXPECT_TRUE(answer["latest_snapshot"].is_null());
    // The system name is expected as the last field of the answer, so this check also depends on
    // the field order.
    EXPECT_EQ(answer.back(), "linux");
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // An empty HOME is not treated like an unset one: unset gives absolute paths under the working
    // folder, empty leaves them relative.
    const auto empty_home =
        run_process({KERNWELL_BINARY, "invoke", "cmd_get_defaults"}, {{"HOME", ""}}, dir.path());
    EXPECT_EQ(Json::parse(empty_home.out)["archive_root"], "Kernwell_Archive")
        << "empty HOME: relative paths";
}

}  // namespace
}  // namespace kernwell

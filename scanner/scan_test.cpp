/*
 * Exercises the scan from the folder walk to the finished report, mostly on real files in a
 * temporary tree that the fixture builds and removes around each test. Some tests call the walk,
 * the inspection or the whole scan in this process. Those that need another user or a memory limit
 * run the program as a child and read its JSON output. The display order and slice tests at the
 * end need no files and work on records and numbers made in memory.
 */
#include "scanner/scan.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "core/text.h"
#include "scanner/font_file_list.h"
#include "scanner/font_walk.h"
#include "tests/support/run_process.h"

namespace kernwell {
namespace {
namespace fs = std::filesystem;

// Gives each test an empty folder of its own. The process id and the test name in the folder's
// name keep test processes that run at the same time apart, and SetUp clears what an interrupted
// run with the same id may have left. TearDown removes root_ alone, and removing a tree does not
// follow links, so a test that creates something beside root_ must delete it itself.
class TempTree : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kw-scan-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Creates the missing parent folders and replaces a file that is already there. The default
    // content is no font, so a scan lists such a file as corrupted, which is enough for tests that
    // care about names and counts.
    fs::path file(const fs::path& relative, const std::string& content = "not a font") {
        const fs::path p = root_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

    // Sorted, so that a test using it does not depend on the order of the walk. Names are relative
    // to root_ and compare by bytes: ".hidden" comes before "Font", and "Font" before "deep".
    std::vector<std::string> listed_names() {
        std::vector<std::string> names;
        for (const auto& p : collect_font_files({root_})) names.push_back(fs::relative(p, root_).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string read_bytes_of(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root_;
};

TEST_F(TempTree, WalkKeepsFontExtensionsOfRegularFilesOnly) {
    file("Font.TTF");
    file("sub/font.otc");
    file(".hidden/inside.otf");
    file("deep/a/b/c/d.ttc");
    file("font.ttf.bak");
    file("font.woff");
    file("font.dfont");
    file("ttf");
    file(".ttf");
    fs::create_directories(root_ / "folder.ttf");
    fs::create_symlink(root_ / "Font.TTF", root_ / "link.ttf");
    // Placed beside root_, not in it, so that the walk could reach this font only through the
    // linked folder. Inside root_ it would be found directly and the check would prove nothing.
    const fs::path outside = file("../" + root_.filename().string() + "-outside/real.ttf");
    fs::create_directory_symlink(outside.parent_path(), root_ / "linked-dir");

    EXPECT_EQ(listed_names(), (std::vector<std::string>{".hidden/inside.otf", "Font.TTF", "deep/a/b/c/d.ttc",
                                                        "sub/font.otc"}));
    fs::remove_all(outside.parent_path());
}

TEST_F(TempTree, PathsDifferingOnlyInCaseGiveOneEntryTheFirstInWalkOrder) {
    file("a/Same.ttf");
    file("a/same.ttf");
    const auto files = collect_font_files({root_ / "a"});
    ASSERT_EQ(files.size(), 1u);
    // The same folder given twice as a root is walked once in effect.
    EXPECT_EQ(collect_font_files({root_ / "a", root_ / "a"}), files);
    // Folding is full Unicode lower-casing: \u00C9t\u00E9 and \u00E9t\u00E9 are one file, \u00E9t\u00E9 and
    // ete are two.
    file("b/\xC3\x89t\xC3\xA9.ttf");
    file("b/\xC3\xA9t\xC3\xA9.TTF");
    file("b/ete.ttf");
    EXPECT_EQ(collect_font_files({root_ / "b"}).size(), 2u);
    // Folders that differ only in case hold one file under two names; a folder's files are one set before
    // and after the files of its sub-folders.
    file("c/Sub/x.ttf");
    file("c/sub/X.TTF");
    file("c/\xC3\x89t\xC3\xA9/y.otf");
    file("c/\xC3\xA9t\xC3\xA9/Y.otf");
    file("c/sub/deeper/z.ttf");
    file("c/sub/Z.ttf");
    const auto folded = collect_font_files({root_ / "c"});
    // One for the two spellings of x, one for the two of y, then deeper/z.ttf and Z.ttf, which lie
    // in different folders and so stay apart.
    EXPECT_EQ(folded.size(), 4u);
    // The extra roots lie inside the first one, so they must add nothing and leave the order
    // unchanged.
    EXPECT_EQ(collect_font_files({root_ / "c", root_ / "c" / "Sub", root_ / "c" / "sub" / "deeper"}), folded);
}

TEST_F(TempTree, AVeryDeepTreeIsWalkedToTheBottomInOrder) {
    fs::path folder = root_;
    std::vector<std::string> expected;
    for (int depth = 1; depth <= 300; ++depth) {
        folder /= "d";
        // Puts a font at depths 50, 100 and so on to 300, six in all. The result is compared
        // unsorted, so a font must be listed before those that lie deeper.
        if (depth % 50 == 0) expected.push_back(file(fs::relative(folder / "f.otf", root_)).string());
    }
    const auto files = collect_font_files({root_});
    EXPECT_EQ(files, expected);
}

// A sub-folder that becomes a link after it was listed is not entered, near the root and deeper than the walk
// keeps descriptors open: what the link leads to is never visited.
TEST_F(TempTree, ASubFolderReplacedByALinkIsNotFollowed) {
    const fs::path outside = root_.native() + "-outside";
    fs::create_directories(outside);
    std::ofstream(outside / "secret.ttf") << "x";
    // With depth 1 the eight sub-folders lie directly in the walked folder; with 200 they lie 199
    // levels further down.
    for (const int depth : {1, 200}) {
        fs::path base = root_ / std::to_string(depth);
        for (int i = 1; i < depth; ++i) base /= "d";
        for (int i = 0; i < 8; ++i)
            file(fs::relative(base / ("sub" + std::to_string(i)) / "font.ttf", root_));
        std::vector<std::string> visited;
        walk_font_files(root_ / std::to_string(depth), [&](fs::path found) {
            if (visited.empty())  // every folder not yet entered becomes a link to outside
                for (int i = 0; i < 8; ++i) {
                    const fs::path sub = base / ("sub" + std::to_string(i));
                    // The folder of the font just found has already been entered, so it is left
                    // alone. The other seven move out of the walked tree, and links to the outside
                    // folder take their names.
                    if (found.parent_path() == sub) continue;
                    fs::rename(sub, root_ / ("moved-" + std::to_string(depth) + "-" + std::to_string(i)));
                    fs::create_directory_symlink(outside, sub);
                }
            visited.push_back(found.native());
        });
        // The first font is the only one left to find: the seven others now lie outside the walked
        // folder, and secret.ttf would show up here if a link had been followed.
        EXPECT_EQ(visited.size(), 1u) << depth << ": " << visited.back();
    }
    fs::remove_all(outside);
}

// A font whose full path is longer than the system's limit is read through its folder, like any other.
TEST_F(TempTree, AFontAtAPathLongerThanTheSystemsLimitIsInspectedLikeAnyOther) {
    const std::string name(200, 'n');
    std::string path = root_.native();
    int folder = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Each round adds 201 bytes to the path until it passes the limit by more than 100. Folders
    // are made and opened relative to the parent's descriptor, so each call sees a name of 200
    // bytes and never the long path. The parent is closed once its child is open, which keeps one
    // descriptor held from round to round.
    while (path.size() <= PATH_MAX + 100) {
        ASSERT_EQ(::mkdirat(folder, name.c_str(), 0755), 0);
        const int child = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = child;
        path += "/" + name;
    }
    const std::string font = read_bytes_of("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const int out = ::openat(folder, "DejaVuSans.ttf", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_EQ(::write(out, font.data(), font.size()), static_cast<ssize_t>(font.size()));
    ::close(out);
    ::close(folder);

    const auto report = scan_fonts(root_.string());
    ASSERT_TRUE(report) << report.error();
    ASSERT_EQ(report->fonts.size(), 1u);
    const auto& record = report->fonts.front();
    EXPECT_EQ(record.path, path + "/DejaVuSans.ttf");
    EXPECT_FALSE(record.corrupted) << record.corruption_reason.value_or("");
    EXPECT_EQ(record.family_name, "DejaVu Sans");
    EXPECT_EQ(record.size_bytes, font.size());
    // The standard library removes by full paths, which this tree's are too long for.
    EXPECT_EQ(testing::run_process({"rm", "-rf", root_.native()}).exit_code, 0);
}

TEST_F(TempTree, UnreadableFolderIsSkippedAndTheWalkGoesOn) {
    file("open/ok.ttf");
    file("closed/hidden.ttf");
    fs::permissions(root_ / "closed", fs::perms::owner_all);  // others may not list it
    // As root every folder is readable, so the scan runs as an unprivileged user to make the denial real.
    std::vector<std::string> args = {KERNWELL_BINARY, "scan", root_.string(), "--json"};
    if (::geteuid() == 0)
        args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    const auto result = testing::run_process(args);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find("open/ok.ttf"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("hidden.ttf"), std::string::npos) << result.out;
}

TEST_F(TempTree, ProgressCountsEveryFileAndEndsDone) {
    for (int i = 0; i < 40; ++i) file("f" + std::to_string(i / 10) + "/font" + std::to_string(i) + ".ttf");
    // Must not be counted: if the walk took it for a font, found and total would be 41.
    file("f0/notes.txt");
    ScanProgress progress;
    const auto report = scan_fonts(root_.string(), &progress);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->total_fonts, 40u);
    EXPECT_EQ(progress.phase.load(), ScanPhase::Done);
    EXPECT_EQ(progress.found.load(), 40u);
    EXPECT_EQ(progress.total.load(), 40u);
    EXPECT_EQ(progress.done.load(), 40u);
}

TEST_F(TempTree, CancelStopsTheWalkAndTheWorkers) {
    for (int i = 0; i < 20; ++i) file("font" + std::to_string(i) + ".ttf");
    ScanProgress before_walk;
    // Set before the scan starts, so the walk has to notice it before it counts its first font.
    before_walk.cancel = true;
    const auto walked = scan_fonts(root_.string(), &before_walk);
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error(), "Scan cancelled.");
    EXPECT_EQ(before_walk.found.load(), 0u);
    EXPECT_EQ(before_walk.done.load(), 0u);

    ScanProgress before_workers;
    before_workers.cancel = true;
    // The list is collected without the progress object and is therefore complete. The request to
    // stop reaches only the workers, which look at it before each file, so none is counted as
    // done.
    const auto inspected = inspect_files(collect_font_files({root_}), &before_workers);
    ASSERT_FALSE(inspected);
    EXPECT_EQ(inspected.error(), "Scan cancelled.");
    EXPECT_EQ(before_workers.done.load(), 0u);
}

TEST_F(TempTree, CancelDuringInspectionEndsTheScanWithoutAReport) {
    const std::string content(64 << 10, 'x');
    for (int i = 0; i < 3000; ++i)
        file("d" + std::to_string(i / 50) + "/font" + std::to_string(i) + ".otf", content);
    ScanProgress progress;
    // Waits for the first inspected file before asking to stop, so the request arrives during
    // inspection and not during the walk. The 3000 files of 64 KiB are there to keep the workers
    // busy past that moment.
    std::thread canceller([&] {
        while (progress.done.load() == 0) std::this_thread::yield();
        progress.cancel = true;
    });
    const auto report = scan_fonts(root_.string(), &progress);
    // Joined before the assertions, because a failed ASSERT returns from the test and destroying a
    // thread that is still joinable ends the process.
    canceller.join();
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), "Scan cancelled.");
    // A worker finishes the file it has in hand and then stops, so part of the list stays
    // uninspected.
    EXPECT_LT(progress.done.load(), 3000u);
}

// Each duplicate group's items and each corrupted record come with their place among the sorted fonts.
TEST_F(TempTree, ListedRecordsComeWithTheirPlacesInTheFonts) {
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu";
    ASSERT_TRUE(fs::exists(dejavu / "DejaVuSans.ttf")) << "needs Debian's fonts-dejavu-core (scripts/setup)";
    // Copies under different names and folders, so that sorting moves records away from where they
    // were discovered. A place that still meant the discovery order would then tend to point at
    // another record.
    for (const char* copy : {"z/Copy.ttf", "a/DejaVuSans.ttf", "m/again.ttf"}) {
        fs::create_directories((root_ / copy).parent_path());
        fs::copy_file(dejavu / "DejaVuSans.ttf", root_ / copy, fs::copy_options::overwrite_existing);
    }
    fs::copy_file(dejavu / "DejaVuSans-Bold.ttf", root_ / "b.ttf");
    fs::copy_file(dejavu / "DejaVuSans-Bold.ttf", root_ / "m" / "b2.ttf");
    file("broken/one.ttf");
    file("broken/Two.otf", "");
    const auto report = scan_fonts(root_.string());
    ASSERT_TRUE(report) << report.error();
    // Three copies of DejaVuSans.ttf make one group and two copies of DejaVuSans-Bold.ttf the
    // other.
    ASSERT_EQ(report->duplicate_groups.size(), 2u);
    ASSERT_EQ(report->duplicate_item_places.size(), 2u);
    for (std::size_t g = 0; g < report->duplicate_groups.size(); ++g) {
        const auto& items = report->duplicate_groups[g].items;
        // Items and places run in parallel: place k of group g belongs to item k of the same
        // group.
        ASSERT_EQ(report->duplicate_item_places[g].size(), items.size());
        for (std::size_t k = 0; k < items.size(); ++k)
            EXPECT_EQ(report->fonts.at(report->duplicate_item_places[g][k]), items[k]) << g << " " << k;
    }
    ASSERT_EQ(report->corrupted_fonts.size(), 2u);
    ASSERT_EQ(report->corrupted_places.size(), 2u);
    for (std::size_t k = 0; k < report->corrupted_fonts.size(); ++k)
        EXPECT_EQ(report->fonts.at(report->corrupted_places[k]), report->corrupted_fonts[k]);
}

// A file that cannot be held in memory is one unreadable record; the rest of its slice is still inspected.
TEST_F(TempTree, AFileThatCannotBeReadCostsOnlyItsOwnRecord) {
    constexpr int small_files = 40;
    for (int i = 0; i < small_files; ++i) file("font" + std::to_string(i) + ".ttf");
    const fs::path big = file("big.ttf", "");
    // Three times the 1 GiB of address space that prlimit allows below, so the file cannot be held
    // whole. The limit is put on a child process because it would otherwise bind the test program
    // too.
    fs::resize_file(big, std::uintmax_t{3} << 30);  // sparse: no disk space is used
    const auto result = testing::run_process({"prlimit", "--as=" + std::to_string(std::uint64_t{1} << 30),
                                              KERNWELL_BINARY, "scan", root_.string(), "--json"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const auto report = nlohmann::json::parse(result.out);
    ASSERT_EQ(report["total_fonts"], small_files + 1);
    int unreadable = 0;
    for (const auto& font : report["fonts"]) {
        if (font["file_name"] != "big.ttf") continue;
        // Counted because the checks in this loop run only for a matching record; without the
        // count, a report that lacked big.ttf would pass.
        ++unreadable;
        EXPECT_EQ(font["corruption_reason"], "Unreadable file: Cannot allocate memory (os error 12)");
        EXPECT_EQ(font["sha256"], "");
        // The size is still reported although the content could not be read.
        EXPECT_EQ(font["size_bytes"], std::uint64_t{3} << 30);
    }
    EXPECT_EQ(unreadable, 1);
}

// Families and file names that share their first eight bytes or more, proper prefixes, upper case and bytes
// above 0x7F, against the three keys compared in full.
TEST(DisplayOrder, LongKeysAreComparedInFull) {
    const std::vector<std::string> families = {"Noto Sans Mono",    "noto sans",         "Noto Sans Arabic",
                                               "NOTO SANS MONO",    "Noto Sans\xC3\x89", "Noto",
                                               "Noto Sans\xC3\xA9", "noto sans arabic"};
    const std::vector<std::string> files = {"NotoSansMono-Bold.ttf", "notosansmono-bold.ttf",
                                            "NotoSansMono.ttf", "NotoSansMono-Bold.TTF"};
    std::vector<FontRecord> records;
    // Steps of 5 over 8 families and 3 over 4 files reach each entry. Both choices repeat after 8
    // records, so 64 records hold many equal keys: 8 and 16 get the same names and are both
    // unprotected, so 8 must stay ahead of 16.
    for (std::size_t i = 0; i < 64; ++i) {
        FontRecord r;
        r.family_name = families[(i * 5) % families.size()];
        r.file_name = files[(i * 3) % files.size()];
        r.is_protected = i % 7 == 0;
        // The path holds the discovery index, which tells records with equal names apart in the
        // final comparison.
        r.path = std::to_string(i);
        records.push_back(r);
    }
    auto expected = records;
    // The reference order: false sorts before true, so unprotected records lead, and a stable sort
    // keeps discovery order among equal keys. It works on a copy taken before sort_for_display
    // changes the list.
    std::stable_sort(expected.begin(), expected.end(), [](const FontRecord& a, const FontRecord& b) {
        const auto key = [](const FontRecord& r) {
            return std::tuple(r.is_protected, unicode_lower(r.family_name), unicode_lower(r.file_name));
        };
        return key(a) < key(b);
    });
    sort_for_display(records);
    std::vector<std::string> order, expected_order;
    for (const auto& r : records) order.push_back(r.path);
    for (const auto& r : expected) expected_order.push_back(r.path);
    EXPECT_EQ(order, expected_order);
}

TEST(ScanSlices, FixedConsecutiveSlices) {
    using Slices = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(scan_slices(0, 4), Slices{});
    EXPECT_EQ(scan_slices(1, 16), (Slices{{0, 1}}));
    // The length is rounded up, (10 + 3) / 4 = 3, which leaves one file for the last slice.
    EXPECT_EQ(scan_slices(10, 4), (Slices{{0, 3}, {3, 6}, {6, 9}, {9, 10}}));
    EXPECT_EQ(scan_slices(8, 4), (Slices{{0, 2}, {2, 4}, {4, 6}, {6, 8}}));
    // No more slices than files: eight threads are cut to three, with one file each.
    EXPECT_EQ(scan_slices(3, 8), (Slices{{0, 1}, {1, 2}, {2, 3}}));
}

TEST(DisplayOrder, UnprotectedFirstThenFamilyThenFileIgnoringCase) {
    auto record = [](std::string family, std::string file, bool is_protected) {
        FontRecord r;
        r.family_name = std::move(family);
        r.file_name = std::move(file);
        r.path = r.file_name;
        r.is_protected = is_protected;
        return r;
    };
    std::vector<FontRecord> records = {record("Zeta", "z.ttf", false),  record("arial", "b.ttf", true),
                                       record("Beta", "B2.ttf", false), record("beta", "b1.ttf", false),
                                       record("Alpha", "a.ttf", true),  record("\xC3\x89lan", "e.ttf", false),
                                       record("Beta", "b1.ttf", false)};
    // This record has the same key as the earlier "beta" with "b1.ttf", so a path of its own is
    // needed to see which of the two comes first.
    records.back().path = "second-b1";
    sort_for_display(records);
    std::vector<std::string> order;
    for (const auto& r : records) order.push_back(r.path);
    // "élan" sorts after "zeta" by UTF-8 bytes; equal keys keep discovery order.
    EXPECT_EQ(order, (std::vector<std::string>{"b1.ttf", "second-b1", "B2.ttf", "z.ttf", "e.ttf", "a.ttf",
                                               "b.ttf"}));
}

}  // namespace
}  // namespace kernwell

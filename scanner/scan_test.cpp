#include "scanner/scan.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "scanner/walk.h"
#include "tests/support/run_process.h"

namespace kernwell {
namespace {
namespace fs = std::filesystem;

class TempTree : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kw-scan-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path file(const fs::path& relative, const std::string& content = "not a font") {
        const fs::path p = root_ / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }

    std::vector<std::string> listed_names() {
        std::vector<std::string> names;
        for (const auto& p : collect_font_files({root_})) names.push_back(fs::relative(p, root_).string());
        std::sort(names.begin(), names.end());
        return names;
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
    const fs::path outside = file("../" + root_.filename().string() + "-outside/real.ttf");
    fs::create_directory_symlink(outside.parent_path(), root_ / "linked-dir");

    EXPECT_EQ(listed_names(),
              (std::vector<std::string>{".hidden/inside.otf", "Font.TTF", "deep/a/b/c/d.ttc", "sub/font.otc"}));
    fs::remove_all(outside.parent_path());
}

TEST_F(TempTree, PathsDifferingOnlyInCaseGiveOneEntryTheFirstInWalkOrder) {
    file("a/Same.ttf");
    file("a/same.ttf");
    const auto files = collect_font_files({root_ / "a"});
    ASSERT_EQ(files.size(), 1u);
    // The same folder given twice as a root is walked once in effect.
    EXPECT_EQ(collect_font_files({root_ / "a", root_ / "a"}), files);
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

TEST(ScanSlices, FixedConsecutiveSlices) {
    using Slices = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(scan_slices(0, 4), Slices{});
    EXPECT_EQ(scan_slices(1, 16), (Slices{{0, 1}}));
    EXPECT_EQ(scan_slices(10, 4), (Slices{{0, 3}, {3, 6}, {6, 9}, {9, 10}}));
    EXPECT_EQ(scan_slices(8, 4), (Slices{{0, 2}, {2, 4}, {4, 6}, {6, 8}}));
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
    std::vector<FontRecord> records = {record("Zeta", "z.ttf", false),   record("arial", "b.ttf", true),
                                       record("Beta", "B2.ttf", false),  record("beta", "b1.ttf", false),
                                       record("Alpha", "a.ttf", true),   record("\xC3\x89lan", "e.ttf", false),
                                       record("Beta", "b1.ttf", false)};
    records.back().path = "second-b1";
    sort_for_display(records);
    std::vector<std::string> order;
    for (const auto& r : records) order.push_back(r.path);
    // "élan" sorts after "zeta" by UTF-8 bytes; equal keys keep discovery order.
    EXPECT_EQ(order, (std::vector<std::string>{"b1.ttf", "second-b1", "B2.ttf", "z.ttf", "e.ttf", "a.ttf", "b.ttf"}));
}

}  // namespace
}  // namespace kernwell

/*
 * Changes files and folders behind an open SourceFile and checks that only the file that was
 * opened can be deleted. Other cases check which kinds of file are refused, and what a move
 * through a link leaves behind. The fixture works on a copy of a system font inside a temporary
 * folder, so the deletes reach the copy and not the installed font.
 */
#include "operations/source_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "operations/test_support.h"
#include "operations/transfer.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

class SourceFileTest : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path font = system_fonts(1).front();
    // Built from dir, which must therefore stay declared above it.
    fs::path source = dir / "src/Font.ttf";
    void SetUp() override { write_bytes(source, read_bytes(font)); }
};

TEST_F(SourceFileTest, AFileSwappedInAfterTheCopyIsNeverDeleted) {
    auto opened = SourceFile::open(source).value();
    struct Case {
        const char* what;
        std::function<void()> swap;
    };
    // Each swap trips a different check: the rename brings another inode, the append changes the
    // size, and the link is no regular file even though it leads to the same bytes.
    const Case cases[] = {
        {"renamed over",
         [&] { write_bytes(dir / "other", "a new file"), fs::rename(dir / "other", source); }},
        {"rewritten in place", [&] { std::ofstream(source, std::ios::app) << "more"; }},
        {"replaced by a link", [&] { fs::remove(source), fs::create_symlink(font, source); }},
    };
    for (const auto& c : cases) {
        // The previous case ended by removing the source, so it is written and opened anew.
        write_bytes(source, read_bytes(font));
        auto fresh = SourceFile::open(source).value();
        c.swap();
        EXPECT_FALSE(fresh.unchanged()) << c.what;
        EXPECT_EQ(fresh.remove_if_unchanged().value(), false) << c.what;
        EXPECT_TRUE(fs::exists(fs::symlink_status(source))) << c.what << ": the new file stays";
        fs::remove(source);
    }
    // Nothing is left under the name, and that gives false, not an error.
    EXPECT_EQ(opened.remove_if_unchanged().value(), false) << "the path is gone altogether";
}

TEST_F(SourceFileTest, ASwappedFolderCannotRedirectTheDelete) {
    const fs::path protected_copy = dir / "elsewhere/Font.ttf";
    write_bytes(protected_copy, read_bytes(font));
    auto opened = SourceFile::open(source).value();
    // The folder moves away and a link to another folder holding the same name takes its place.
    fs::rename(dir / "src", dir / "src-moved");
    fs::create_directory_symlink(dir / "elsewhere", dir / "src");
    // By path, the name now leads to the copy elsewhere; the held folder descriptor still leads to
    // the folder that was moved away.
    EXPECT_EQ(opened.remove_if_unchanged().value(), true);
    EXPECT_FALSE(fs::exists(dir / "src-moved/Font.ttf")) << "the file that was opened is the one deleted";
    EXPECT_TRUE(same_bytes(protected_copy, font)) << "nothing behind the link is touched";
}

TEST_F(SourceFileTest, OnlyRegularFilesOpenAndNothingBlocks) {
    // Nothing writes to this pipe, so an open that waited for a writer would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.ttf").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.ttf");
    EXPECT_EQ(SourceFile::open(dir / "pipe.ttf").error(), std::errc::invalid_argument);
    EXPECT_EQ(SourceFile::open(dir / "folder.ttf").error(), std::errc::is_a_directory);
    EXPECT_EQ(SourceFile::open("/dev/zero").error(), std::errc::invalid_argument);
    EXPECT_EQ(SourceFile::open(dir / "missing.ttf").error(), std::errc::no_such_file_or_directory);
}

TEST_F(SourceFileTest, MovingALinkCopiesItsTargetAndKeepsBoth) {
    fs::create_symlink(source, dir / "link.ttf");
    auto moved = transfer_file(dir / "link.ttf", dir / "out", true);
    ASSERT_TRUE(moved) << moved.error();
    // Opening follows the link and copies its target, but the check before the delete finds a link
    // under the name, so the move ends as a copy.
    EXPECT_EQ(moved->outcome, TransferOutcome::CopiedFallback) << "the link is not the file that was copied";
    EXPECT_TRUE(fs::is_symlink(dir / "link.ttf"));
    EXPECT_TRUE(same_bytes(moved->target, font));
    EXPECT_TRUE(same_bytes(source, font));
}

}  // namespace
}  // namespace kernwell

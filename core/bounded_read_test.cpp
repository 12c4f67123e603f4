/*
 * Checks the bounded readers against real files in a fresh temporary folder: sizes at and just
 * over the limit, then the kinds of entry that must be refused. A pipe then exercises read_bounded
 * alone, without the checks that come before it in read_regular_file.
 */
#include "core/bounded_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace kernwell {
namespace {

namespace fs = std::filesystem;

TEST(BoundedRead, ReadsUpToTheLimitAndRefusesWhatIsNotARegularFileOrTooLarge) {
    char pattern[] = "/tmp/kw_bounded_XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    std::ofstream(dir / "exact") << std::string(100, 'x');
    // One byte over the limit used below; the file above sits exactly on it and must still be
    // read.
    std::ofstream(dir / "over") << std::string(101, 'x');
    fs::create_symlink(dir / "exact", dir / "link");
    ::mkfifo((dir / "fifo").c_str(), 0600);  // opened without waiting, then refused
    fs::create_directory(dir / "folder");
    EXPECT_EQ(read_regular_file(dir / "exact", 100).value(), std::string(100, 'x'));
    EXPECT_EQ(read_regular_file(dir / "over", 100).error(), std::errc::file_too_large);
    // The link's target would pass, so this error can only come from refusing the link itself.
    EXPECT_EQ(read_regular_file(dir / "link", 100).error(), std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(read_regular_file(dir / "fifo", 100).error(), std::errc::invalid_argument);
    EXPECT_EQ(read_regular_file(dir / "folder", 100).error(), std::errc::is_a_directory);
    EXPECT_EQ(read_regular_file(dir / "missing", 100).error(), std::errc::no_such_file_or_directory);
    // A file that grows past the limit after its size was taken is still refused.
    int pipe_ends[2];
    // A pipe reports no useful size beforehand, so only the running count can refuse the tenth
    // byte.
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ASSERT_EQ(::write(pipe_ends[1], "0123456789", 10), 10);
    ::close(pipe_ends[1]);
    EXPECT_EQ(read_bounded(pipe_ends[0], 9).error(), std::errc::file_too_large);
    ::close(pipe_ends[0]);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kernwell

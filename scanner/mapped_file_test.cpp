#include "scanner/mapped_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/file_handle.h"

namespace kernwell {
namespace {

constexpr std::size_t mib = std::size_t{1} << 20;

class MappedFileTest : public testing::Test {
  protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("kernwell-mapped-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::string bytes(3 * mib, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
        std::ofstream(path_, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override { std::filesystem::remove(path_); }

    std::filesystem::path path_;
};

TEST_F(MappedFileTest, HoldsTheFilesBytes) {
    FileHandle fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    auto mapped = MappedFile::map(fd.get(), 3 * mib);
    ASSERT_TRUE(mapped) << mapped.error();
    const auto bytes = mapped->bytes();
    ASSERT_EQ(bytes.size(), 3 * mib);
    EXPECT_EQ(bytes[0], 'a');
    EXPECT_EQ(bytes[3 * mib - 1], static_cast<std::uint8_t>('a' + (3 * mib - 1) % 26));
    EXPECT_FALSE(mapped->changed());
}

// Another process truncates the file while it is mapped: the pages past the new end read as zeros instead of
// ending the process, and the reader learns that the bytes are not the file's.
TEST_F(MappedFileTest, AFileThatShrinksWhileMappedReadsAsZerosAndIsFlagged) {
    FileHandle fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    auto mapped = MappedFile::map(fd.get(), 3 * mib);
    ASSERT_TRUE(mapped) << mapped.error();
    ASSERT_EQ(::truncate(path_.c_str(), static_cast<off_t>(mib)), 0);
    const auto bytes = mapped->bytes();
    EXPECT_EQ(bytes[mib - 1], static_cast<std::uint8_t>('a' + (mib - 1) % 26));
    EXPECT_EQ(bytes[2 * mib], 0);
    EXPECT_EQ(bytes[3 * mib - 1], 0);
    EXPECT_TRUE(mapped->changed());

    // The next mapping starts unflagged.
    auto next = MappedFile::map(fd.get(), mib);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->bytes()[0], 'a');
    EXPECT_FALSE(next->changed());
}

// A bus error that no mapping explains still ends the process as it would without the handler.
TEST_F(MappedFileTest, OtherBusErrorsStillEndTheProcess) {
    FileHandle fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    auto mapped = MappedFile::map(fd.get(), mib);  // the handler is in place from here on
    ASSERT_TRUE(mapped);
    EXPECT_DEATH(::raise(SIGBUS), "");
}

}  // namespace
}  // namespace kernwell

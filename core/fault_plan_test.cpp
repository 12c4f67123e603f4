/*
 * Runs real file calls under a table of planted failures, put in force by a DurableIoScope, and
 * checks how the writing and flushing helpers respond. Both tests work in a fresh temporary
 * folder, then compare the table's trace and what is left on disk with the plan. The plan is
 * declared before its scope, so it outlives it.
 */
#include "core/fault_plan.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/durable_steps.h"
#include "core/file_handle.h"

namespace kernwell {
namespace {

namespace fs = std::filesystem;

class FaultPlanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
        char pattern[] = "/tmp/kw_faults_XXXXXX";
        dir = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_F(FaultPlanTest, FailsTheNthCallOfAKindWithItsErrorAndRecordsTheOrder) {
    FaultPlan plan;
    // Calls are counted per kind: the file's flush is Fsync 1 and passes, the flush inside
    // flush_folder is Fsync 2 and gets ENOSPC; the write before them does not count.
    plan.fail(DurableCall::Fsync, 2, ENOSPC);
    DurableIoScope scope(plan);
    const FileHandle file(::open((dir / "a").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    ASSERT_TRUE(write_all(file.get(), "abc"));
    EXPECT_EQ(durable_io().fsync(file.get()), 0);
    EXPECT_EQ(flush_folder(dir), std::errc::no_space_on_device);
    EXPECT_EQ(durable_io().unlinkat(AT_FDCWD, (dir / "a").c_str(), 0), 0);
    EXPECT_FALSE(fs::exists(dir / "a")) << "calls that are not planted to fail are made";
    ASSERT_EQ(plan.trace().size(), 4u);
    const DurableCall kinds[] = {DurableCall::Write, DurableCall::Fsync, DurableCall::Fsync,
                                 DurableCall::Unlinkat};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(plan.trace()[i].kind, kinds[i]) << i;
    EXPECT_EQ(plan.trace()[0].data, "abc");
    EXPECT_EQ(plan.trace()[1].error, 0);
    EXPECT_EQ(plan.trace()[2].error, ENOSPC);
    EXPECT_EQ(plan.trace()[2].path, fs::canonical(dir).native());
    EXPECT_EQ(plan.trace()[3].path, (dir / "a").native());
}

TEST_F(FaultPlanTest, WriteAllGoesOnAfterAShortWriteAndStopsAtTheFailure) {
    FaultPlan plan;
    // Of "abcdef" the first write puts down "ab"; the write for the remaining "cdef" fails with
    // EIO, which makes two trace records.
    plan.cut_write(1, 2, EIO);
    DurableIoScope scope(plan);
    const FileHandle file(::open((dir / "a").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    const auto written = write_all(file.get(), "abcdef");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), std::errc::io_error);
    EXPECT_EQ(fs::file_size(dir / "a"), 2u) << "the short write's bytes, and nothing after the failure";
    FaultPlan clean;
    DurableIoScope inner(clean);
    ASSERT_TRUE(write_all(file.get(), "gh"));
    EXPECT_EQ(plan.trace().size(), 2u) << "the inner scope's table takes the calls";
}

}  // namespace
}  // namespace kernwell

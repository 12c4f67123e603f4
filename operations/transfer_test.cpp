/*
 * Runs transfer_file and numbered_name on real files and checks the outcome, the chosen name and
 * the bytes left on both sides. The fixture supplies a temporary folder and a real font as the
 * source. Further cases bring about failures through folders made immutable, small mounted volumes
 * and a process file size limit; those with volumes or immutable folders need root. The last test
 * makes chosen syncfs calls fail and reads the trace of recorded calls to check the order of
 * flushing, linking and deleting.
 */
#include "operations/transfer.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "core/durable_io.h"
#include "core/fault_plan.h"
#include "operations/durability_trace.h"
#include "operations/test_support.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

TEST(NumberedName, StemAndExtensionRules) {
    struct Case {
        const char* name;
        unsigned n;
        const char* expected;
    };
    // The leading dot of ".hidden" starts no extension, so the number goes at the end; in
    // "a.b.ttf" only the part after the last dot is the extension.
    const Case cases[] = {
        {"Arial.ttf", 2, "Arial_2.ttf"}, {"Arial.ttf", 12, "Arial_12.ttf"}, {"README", 1, "README_1"},
        {".hidden", 1, ".hidden_1"},     {"a.b.ttf", 1, "a.b_1.ttf"},       {"trailing.", 1, "trailing_1"},
    };
    for (const auto& c : cases) EXPECT_EQ(numbered_name(c.name, c.n), c.expected) << c.name;
}

// Every test gets a fresh instance and so a fresh folder. Neither src nor dest exists at the
// start: source_copy makes the first, and a test or transfer_file makes the second.
class TransferTest : public ::testing::Test {
  protected:
    // Must stay declared before src and dest, whose initializers use it.
    TempDir dir;
    fs::path src = dir / "src";
    fs::path dest = dir / "dest";
    fs::path font = system_fonts(1).front();

    // Can be called again after a move has deleted the source, or while an older copy is still
    // there, which it overwrites.
    fs::path source_copy(const std::string& name = "Arial.ttf") {
        fs::create_directories(src);
        fs::copy_file(font, src / name, fs::copy_options::overwrite_existing);
        return src / name;
    }
};

// With the plain name and number 1 taken, the search reaches n = 2. The different contents of the
// two existing files show that neither was replaced.
TEST_F(TransferTest, TakenNamesAreNumberedAndNeverOverwritten) {
    const auto source = source_copy();
    write_bytes(dest / "Arial.ttf", "first");
    write_bytes(dest / "Arial_1.ttf", "second");
    auto moved = transfer_file(source, dest, true);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->outcome, TransferOutcome::Moved);
    EXPECT_EQ(moved->target, dest / "Arial_2.ttf");
    EXPECT_EQ(read_bytes(dest / "Arial.ttf"), "first");
    EXPECT_EQ(read_bytes(dest / "Arial_1.ttf"), "second");
    EXPECT_TRUE(same_bytes(moved->target, font));
    EXPECT_FALSE(fs::exists(source));
}

// The 0777 bits are kept; set-user-ID, set-group-ID and sticky are not carried onto a copy.
TEST_F(TransferTest, CopyKeepsContentAndPermissionBits) {
    const auto source = source_copy();
    // 07541 is the three special bits (07000) plus 0541, and only the latter is expected on the
    // copy.
    ASSERT_EQ(::chmod(source.c_str(), 07541), 0);
    // chmod can succeed and still drop the set-group-ID bit when the caller is not in the file's
    // group; without this check the test could then pass without having tested anything.
    ASSERT_EQ(fs::status(source).permissions(), fs::perms(07541)) << "the special bits are set";
    auto copied = transfer_file(source, dest / "a/b", false);
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(copied->outcome, TransferOutcome::Copied);
    EXPECT_EQ(copied->target, dest / "a/b/Arial.ttf") << "missing folders are created";
    EXPECT_TRUE(same_bytes(copied->target, source));
    EXPECT_EQ(fs::status(copied->target).permissions(), fs::perms(0541));
}

TEST_F(TransferTest, DanglingLinkAtTheNameIsNotFollowed) {
    const auto source = source_copy();
    fs::create_directories(dest);
    // The link's target does not exist, so a lookup that followed it would report the name as
    // free.
    fs::create_symlink(dir / "elsewhere.ttf", dest / "Arial.ttf");
    auto copied = transfer_file(source, dest, false);
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(copied->target, dest / "Arial_1.ttf");
    // A file here would mean that the copy had been written through the link.
    EXPECT_FALSE(fs::exists(dir / "elsewhere.ttf"));
}

TEST_F(TransferTest, AllNumbersTakenFallsBackToTimeStampedName) {
    const auto source = source_copy("f.ttf");
    fs::create_directories(dest);
    write_bytes(dest / "f.ttf", "");
    // Together with the plain f.ttf this uses up all 10,000 names the search tries. Each temporary
    // stream creates an empty file and closes it at once; the bound has to match kMaxNumbered.
    for (unsigned n = 1; n <= 9999; ++n) std::ofstream(dest / numbered_name("f.ttf", n));
    auto copied = transfer_file(source, dest, false);
    ASSERT_TRUE(copied) << copied.error();
    const std::string name = copied->target.filename().native();
    ASSERT_TRUE(name.starts_with("f_")) << name;
    EXPECT_EQ(name.find('.'), std::string::npos) << "the fallback name has no extension: " << name;
    // Skips the two characters of "f_" and reads the rest as a number. The bound lies in September
    // 2020 when read as milliseconds, so a value in seconds, a thousand times smaller, would fail.
    EXPECT_GT(std::stoull(name.substr(2)), 1'600'000'000'000ULL) << "milliseconds since the epoch";
    EXPECT_TRUE(same_bytes(copied->target, font));
}

TEST_F(TransferTest, RefusalsLeaveNothingBehind) {
    const auto source = source_copy();
    write_bytes(dir / "blocker", "a file in the way");
    // A regular file stands where a parent folder is needed, so the transfer ends at creating the
    // destination.
    auto blocked = transfer_file(source, dir / "blocker/sub", true);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "Cannot create destination directory " + (dir / "blocker/sub").native() +
                                   ": Not a directory (os error 20)");

    auto missing = transfer_file(src / "missing.ttf", dest, true);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Copy failed for " + (src / "missing.ttf").native() +
                                   ": No such file or directory (os error 2)");
    // The failed transfer has already created dest, so it can be checked for being empty.
    EXPECT_TRUE(fs::is_empty(dest)) << "no partial target";

    fs::create_directories(src / "folder.ttf");
    auto folder = transfer_file(src / "folder.ttf", dest, true);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(),
              "Copy failed for " + (src / "folder.ttf").native() + ": Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_empty(dest));

    // Opening a FIFO for reading normally blocks until a writer appears, so a wrong way of opening
    // would show as a hanging test rather than a failed one.
    ASSERT_EQ(::mkfifo((src / "pipe.ttf").c_str(), 0600), 0);
    auto pipe =
        transfer_file(src / "pipe.ttf", dest, true);  // would wait for a writer if it opened it to read
    ASSERT_FALSE(pipe);
    EXPECT_EQ(pipe.error(),
              "Copy failed for " + (src / "pipe.ttf").native() + ": Invalid argument (os error 22)");
    EXPECT_TRUE(fs::is_fifo(src / "pipe.ttf"));
    EXPECT_TRUE(fs::is_empty(dest));

    // These fail the name check before any source is opened: the last component is empty, ".." or
    // not valid UTF-8.
    for (const char* bad : {"/", "/tmp/..", "/tmp/\xff.ttf"}) {
        auto invalid = transfer_file(bad, dest, true);
        ASSERT_FALSE(invalid) << bad;
        EXPECT_EQ(invalid.error(), "Invalid source filename") << bad;
    }
    EXPECT_TRUE(same_bytes(source, font));
}

TEST_F(TransferTest, UndeletableSourceFallsBackToCopy) {
    const auto source = source_copy();
    // The folder is frozen, not the file: the source can still be read, but its entry cannot be
    // removed. The guard is destroyed when the test body ends, before the fixture deletes the
    // tree, which would otherwise fail on the immutable folder.
    Immutable frozen(src);
    ASSERT_TRUE(frozen.ok()) << "cannot make a folder immutable here: this test needs root on ext4";
    auto moved = transfer_file(source, dest, true);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->outcome, TransferOutcome::CopiedFallback);
    EXPECT_TRUE(same_bytes(source, font));
    EXPECT_TRUE(same_bytes(moved->target, font));
}

TEST_F(TransferTest, FullDiskRemovesThePartialCopyAndKeepsTheSource) {
    SmallVolume volume("1M");
    ASSERT_TRUE(volume.mounted()) << "cannot mount a loop file system here: this test needs root";
    const fs::path large = fixture_font("NanumGothic.ttf");  // 4.6 MB, four times the volume
    ASSERT_FALSE(large.empty()) << "fonts-nanum is not installed (scripts/setup installs it)";
    fs::create_directories(src);
    fs::copy_file(large, src / "Big.ttf");
    // A subfolder is used because a new ext4 volume has a lost+found folder at its root, which
    // would defeat the check for emptiness below.
    auto moved = transfer_file(src / "Big.ttf", volume.path() / "out", true);
    ASSERT_FALSE(moved);
    EXPECT_TRUE(moved.error().ends_with(": No space left on device (os error 28)")) << moved.error();
    EXPECT_TRUE(fs::is_empty(volume.path() / "out")) << "the partial target is removed";
    EXPECT_TRUE(same_bytes(src / "Big.ttf", large));
}

TEST_F(TransferTest, FileSizeLimitRemovesThePartialCopy) {
    const auto source = source_copy();
    // The source must be larger than the 4096-byte limit set below, or the copy would succeed.
    ASSERT_GT(fs::file_size(source), 8192u);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG instead,
    // which the transfer can report.
    auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit keeps its value, so the old soft limit can be
    // set again without privileges.
    rlimit small{4096, old.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto moved = transfer_file(source, dest, true);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, old_handler);
    // Checked only after limit and handler are restored, since a failed ASSERT returns at once and
    // would leave both in force for the tests that follow.
    ASSERT_FALSE(moved);
    EXPECT_TRUE(moved.error().ends_with(": File too large (os error 27)")) << moved.error();
    EXPECT_TRUE(fs::is_empty(dest));
    EXPECT_TRUE(same_bytes(source, font));
}

// The source and the target lie on different file systems, where a rename would be refused, so the
// move has to work by copying and deleting.
TEST_F(TransferTest, MoveAcrossVolumesDeletesTheSource) {
    SmallVolume volume("8M");
    ASSERT_TRUE(volume.mounted()) << "cannot mount a loop file system here: this test needs root";
    const auto source = source_copy();
    auto moved = transfer_file(source, volume.path(), true);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->outcome, TransferOutcome::Moved);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_TRUE(same_bytes(moved->target, font));
}

// Both modes take the steps of a recorded batch: no name before the content is flushed, no delete before the
// name is; a flush that fails leaves the source and no file under a name.
TEST_F(TransferTest, NoNameBeforeItsContentIsOnDiskAndNoDeleteBeforeTheName) {
    for (const bool move : {false, true}) {
        // 0 injects no failure, 1 fails the flush of the content and 2 the flush of the name. A
        // plain copy makes no second flush, so 2 changes nothing for it.
        for (const std::size_t failing : {0, 1, 2}) {
            const auto source = source_copy();
            // Clears the previous round's result, so that each round starts with the plain name
            // free.
            fs::remove_all(dest);
            FaultPlan plan;
            if (failing) plan.fail(DurableCall::Syncfs, failing, EIO);
            std::expected<Transfer, std::string> placed;
            {
                // The inner block ends the scope with the transfer, before the results are
                // examined.
                DurableIoScope scope(plan);
                placed = transfer_file(source, dest, move);
            }
            const std::string context =
                std::string(move ? "move" : "copy") + ", syncfs #" + std::to_string(failing);
            // The content flush comes before the link in both modes, so its failure is an error
            // for copy and move alike.
            if (failing == 1) {
                ASSERT_FALSE(placed) << context;
                EXPECT_EQ(placed.error(),
                          "Copy failed for " + source.native() + ": Input/output error (os error 5)");
                EXPECT_TRUE(fs::is_empty(dest)) << context;
                EXPECT_TRUE(fs::exists(source)) << context;
                continue;
            }
            ASSERT_TRUE(placed) << context << ": " << placed.error();
            const auto& trace = plan.trace();
            // Searches backwards from the end of the trace for the call that gave the target its
            // name.
            const auto link = last_call(trace, trace.size(), DurableCall::Linkat, placed->target.native());
            ASSERT_TRUE(link) << context;
            const auto& linked = trace[*link];
            // The flush has to fall between the last write to the copy's inode and the link; an
            // earlier one would not cover all of the content.
            EXPECT_TRUE(flushed_between(trace, last_write_to(trace, *link, linked.inode), *link,
                                        linked.device, linked.inode))
                << context << ": named before its content was flushed";
            if (!move) continue;
            // The name is already in place when the second flush fails, so the move reports
            // success as a fallback and keeps its source.
            if (failing == 2) {
                EXPECT_EQ(placed->outcome, TransferOutcome::CopiedFallback) << context;
                EXPECT_TRUE(fs::exists(source)) << context;
                continue;
            }
            EXPECT_EQ(placed->outcome, TransferOutcome::Moved);
            // Looks for the deletion of the source in the trace and requires the target's name to
            // be durable before that point.
            for (std::size_t i = 0; i < trace.size(); ++i)
                if (trace[i].kind == DurableCall::Unlinkat && trace[i].path == source.native())
                    expect_durable_before(trace, i, placed->target.native());
        }
    }
}

}  // namespace
}  // namespace kernwell

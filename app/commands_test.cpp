/*
 * Checks how a command's work becomes an answer and on which thread that answer arrives. The
 * run_guarded tests pass in small lambdas that throw, fail or succeed; the dispatch tests use real
 * command names and callbacks that write to locals, so each must have its answer before it
 * returns.
 */
#include "app/commands.h"

#include <unistd.h>

#include <filesystem>
#include <future>
#include <stdexcept>

#include <gtest/gtest.h>

namespace kernwell {
namespace {

TEST(RunGuarded, AbnormalEndBecomesTheWrapperText) {
    const auto answer = run_guarded("Scan task error: {}", []() -> std::expected<std::string, std::string> {
        throw std::runtime_error("boom");
    });
    EXPECT_FALSE(answer.ok);
    // The exception's text is put after "task panicked: ", and the result replaces the {} of the
    // wrapper.
    EXPECT_EQ(answer.text, "Scan task error: task panicked: boom");
}

TEST(RunGuarded, ErrorTextsAndResultsPassUnchanged) {
    auto failed = run_guarded("Undo task error: {}", [] { return std::expected<std::string, std::string>(std::unexpected("No rollback")); });
    EXPECT_EQ(failed.text, "No rollback");
    EXPECT_FALSE(failed.ok);
    auto ok = run_guarded("Undo task error: {}", [] { return std::expected<std::string, std::string>("null"); });
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.text, "null");
}

// An empty wrapper leaves no text to report an exception with: the first throw is swallowed, and
// the second call's result is the answer.
TEST(RunGuarded, WithoutWrapperTheWorkIsRetriedOnce) {
    int calls = 0;
    const auto answer = run_guarded("", [&]() -> std::expected<std::string, std::string> {
        if (++calls == 1) throw std::runtime_error("first try fails");
        return std::string("{}");
    });
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(answer.ok);
}

TEST(Dispatch, InlineCommandsAnswerBeforeReturningOthersFromAWorker) {
    EXPECT_TRUE(runs_inline("cmd_open_folder"));
    EXPECT_TRUE(runs_inline("cmd_open_in_glyphdock"));
    EXPECT_FALSE(runs_inline("cmd_scan_fonts"));
    EXPECT_FALSE(runs_inline("CMD_OPEN_FOLDER"));

    bool answered_inline = false;
    // The path is a number, not a string. The flag is read right after the call, so an answer from
    // another thread could be missed.
    dispatch_command("cmd_open_folder", Json{{"path", 1}}, [&](CommandAnswer) { answered_inline = true; });
    EXPECT_TRUE(answered_inline);
}

TEST(Dispatch, OverlappingScansAreBothAnswered) {
    const auto dir = std::filesystem::temp_directory_path() / ("kw-overlap-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::promise<CommandAnswer> first, second;
    dispatch_command("cmd_scan_fonts", Json{{"customDir", dir.string()}}, [&](CommandAnswer a) { first.set_value(a); });
    dispatch_command("cmd_scan_fonts", Json{{"customDir", dir.string()}}, [&](CommandAnswer a) { second.set_value(a); });
    // get() blocks until the callback has run, which also keeps the promises and the folder in
    // place while the scans need them.
    EXPECT_TRUE(first.get_future().get().ok);
    EXPECT_TRUE(second.get_future().get().ok);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kernwell

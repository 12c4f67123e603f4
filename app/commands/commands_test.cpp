/*
 * Checks the guard around a command's work and the dispatcher built on it. The RunGuarded tests
 * call run_guarded directly; the Dispatch tests go through dispatch_work with a lambda in place of
 * the decoded call, or through dispatch_command and run_command with JSON arguments. Answers from
 * a worker arrive through a promise, so a test waits on the future before it reads what the work
 * wrote. The later tests pass a RunningCalls and hold an answer open, which lets them look at the
 * control of a call that is still running.
 */
#include "app/commands/commands.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <string_view>

#include <gtest/gtest.h>

namespace kernwell {
namespace {

// The "{}" of the wrapper takes the whole description, "task panicked: " followed by the
// exception's what(), so "boom" ends up behind both prefixes.
TEST(RunGuarded, AbnormalEndBecomesTheWrapperText) {
    const auto answer = run_guarded({"Scan task error: {}"}, []() -> std::expected<std::string, std::string> {
        throw std::runtime_error("boom");
    });
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "Scan task error: task panicked: boom");
}

TEST(RunGuarded, ErrorTextsAndResultsPassUnchanged) {
    auto failed = run_guarded({"Undo task error: {}"}, [] {
        return std::expected<std::string, std::string>(std::unexpected("No rollback"));
    });
    EXPECT_EQ(failed.text, "No rollback");
    EXPECT_FALSE(failed.ok);
    auto ok =
        run_guarded({"Undo task error: {}"}, [] { return std::expected<std::string, std::string>("null"); });
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.text, "null");
}

TEST(RunGuarded, RetryOnceRunsTheWorkAgainOnlyAfterAnAbnormalEnd) {
    int calls = 0;
    const auto answer =
        run_guarded({"Defaults task error: {}", true}, [&]() -> std::expected<std::string, std::string> {
            if (++calls == 1) throw std::runtime_error("first try fails");
            return std::string("{}");
        });
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, "{}");

    // An error returned as a value is a normal end: even with retry_once set the work runs a
    // single time, and its text goes out without the wrapper.
    calls = 0;
    const auto refused = run_guarded({"Defaults task error: {}", true}, [&] {
        ++calls;
        return std::expected<std::string, std::string>(std::unexpected("plain error"));
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(refused.text, "plain error");
}

// Dispatches `work` as the named command and waits for its answer; counts how often the work ran.
CommandAnswer answer_with(std::string_view name, CommandWork work) {
    // The get() below blocks until the callback has set the value, whether the named command
    // answers inline or from a worker. A promise takes one value, so a second answer would make
    // set_value throw std::future_error.
    std::promise<CommandAnswer> promise;
    dispatch_work(name, std::move(work), [&](CommandAnswer a) { promise.set_value(std::move(a)); });
    return promise.get_future().get();
}

TEST(Dispatch, EachCommandWrapsAnAbnormalEndInItsOwnText) {
    struct Case {
        std::string_view command;
        std::string_view wrapped;
        // How often the work has to run when every run throws: 2 for the command that is retried
        // once, 1 for the others.
        int runs;
    };
    const Case cases[] = {
        {"cmd_get_defaults", "Defaults task error: task panicked: disk on fire", 2},
        {"cmd_scan_fonts", "Scan task error: task panicked: disk on fire", 1},
        {"cmd_extract_unused", "Extract task error: task panicked: disk on fire", 1},
        {"cmd_handle_duplicates", "Duplicates task error: task panicked: disk on fire", 1},
        {"cmd_handle_corrupted", "Corrupted task error: task panicked: disk on fire", 1},
        {"cmd_sort_by_language", "Sort task error: task panicked: disk on fire", 1},
        {"cmd_undo_last", "Undo task error: task panicked: disk on fire", 1},
        {"cmd_list_snapshots", "History task error: task panicked: disk on fire", 1},
        {"cmd_open_folder", "Open folder task error: task panicked: disk on fire", 1},
        {"cmd_open_in_glyphdock", "Glyphdock task error: task panicked: disk on fire", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Atomic because a command that is not inline increments it on a worker thread.
        std::atomic<int> runs = 0;
        const auto answer = answer_with(c.command, [&]() -> std::expected<std::string, std::string> {
            ++runs;
            throw std::runtime_error("disk on fire");
        });
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, c.wrapped);
        EXPECT_EQ(runs, c.runs);

        // An int is not a std::exception and has no what() to quote, so a fixed phrase stands
        // where the description would be.
        const auto unknown =
            answer_with(c.command, []() -> std::expected<std::string, std::string> { throw 42; });
        EXPECT_FALSE(unknown.ok);
        EXPECT_TRUE(unknown.text.ends_with(" task error: task panicked with an unknown failure"))
            << unknown.text;
        // Compares the text up to the first colon, such as "Scan task error", so an unknown
        // failure must carry the command's own prefix too.
        EXPECT_EQ(unknown.text.substr(0, unknown.text.find(':')), c.wrapped.substr(0, c.wrapped.find(':')));
    }
}

// Run 1 throws and run 2 returns a result. Only the second outcome reaches the caller; the first
// failure leaves no trace in the answer.
TEST(Dispatch, DefaultsAnswerTheRetryAfterOneAbnormalEnd) {
    std::atomic<int> runs = 0;
    const auto answer = answer_with("cmd_get_defaults", [&]() -> std::expected<std::string, std::string> {
        if (++runs == 1) throw std::runtime_error("transient");
        return std::string("{\"ok\":true}");
    });
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, "{\"ok\":true}");
    EXPECT_EQ(runs, 2);
}

// Command names are matched with their case, so the upper-case spelling is unknown. It is answered
// with an error text, and the work handed in must not run.
TEST(Dispatch, UnknownCommandNameIsNotServed) {
    bool ran = false;
    const auto answer = answer_with("CMD_SCAN_FONTS", [&] {
        ran = true;
        return std::expected<std::string, std::string>("null");
    });
    EXPECT_EQ(answer.text, "Command CMD_SCAN_FONTS not found");
    EXPECT_FALSE(ran);
}

TEST(Dispatch, InlineCommandsAnswerBeforeReturningOthersFromAWorker) {
    EXPECT_TRUE(runs_inline("cmd_open_folder"));
    EXPECT_TRUE(runs_inline("cmd_open_in_glyphdock"));
    EXPECT_FALSE(runs_inline("cmd_scan_fonts"));
    EXPECT_FALSE(runs_inline("CMD_OPEN_FOLDER"));

    bool answered_inline = false;
    // The path is a number instead of text. The test asks only that some answer arrives before
    // dispatch_command returns, which is why a plain bool read on the next line is enough.
    dispatch_command("cmd_open_folder", Json{{"path", 1}}, [&](CommandAnswer) { answered_inline = true; });
    EXPECT_TRUE(answered_inline);
}

TEST(Dispatch, OverlappingScansAreBothAnswered) {
    // The process id keeps this folder apart from that of another test run going on at the same
    // time.
    const auto dir = std::filesystem::temp_directory_path() / ("kw-overlap-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::promise<CommandAnswer> first, second;
    dispatch_command("cmd_scan_fonts", Json{{"customDir", dir.string()}},
                     [&](CommandAnswer a) { first.set_value(a); });
    // Dispatched without waiting for the first scan. Each call has its own promise, so an answer
    // that is lost or refused because of the overlap would show in one of the two checks below.
    dispatch_command("cmd_scan_fonts", Json{{"customDir", dir.string()}},
                     [&](CommandAnswer a) { second.set_value(a); });
    // Both answers are awaited before the folder is removed, because the scans read it on their
    // worker threads.
    EXPECT_TRUE(first.get_future().get().ok);
    EXPECT_TRUE(second.get_future().get().ok);
    std::filesystem::remove_all(dir);
}

// The duration differs between two scans of the same fonts, so it is dropped before reports are
// compared.
Json without_duration(const std::string& report_json) {
    Json report = Json::parse(report_json);
    report.erase("duration_ms");
    return report;
}

// Scans one folder twice, whole and in parts, then rebuilds the whole report from the parts and
// compares the two as compact JSON.
TEST(Dispatch, AScanAskedForPartsAnswersTheSameReportInParts) {
    const Json args{{"customDir", "/usr/share/fonts/truetype/dejavu"}};
    const CommandAnswer whole = run_command("cmd_scan_fonts", args);
    ASSERT_TRUE(whole.ok) << whole.text;
    EXPECT_EQ(whole.report, nullptr);

    const CommandAnswer parted = run_command("cmd_scan_fonts", args, CallContext{nullptr, true});
    ASSERT_TRUE(parted.ok) << parted.text;
    ASSERT_NE(parted.report, nullptr);
    EXPECT_EQ(parted.text, "");
    Json report = Json::parse(parted.report->summary);
    // The slices are joined in order, because the numbers in the summary are positions in the
    // joined list; in another order they would point at the wrong fonts.
    for (std::size_t k = 0; k < parted.report->slice_count(); ++k)
        for (auto& font : Json::parse(parted.report->font_slice(k))) report["fonts"].push_back(font);
    // The parted summary may name a font by its position: the number 3 becomes a copy of the
    // fourth font record. A record that is not a number stays as it is. This can run only after
    // every slice has been appended.
    const auto resolve = [&](Json& records) {
        for (auto& record : records)
            if (record.is_number()) record = report["fonts"].at(record.get<std::size_t>());
    };
    for (auto& group : report["duplicate_groups"]) resolve(group["items"]);
    resolve(report["corrupted_fonts"]);
    EXPECT_EQ(compact_json(without_duration(compact_json(report))),
              compact_json(without_duration(whole.text)));

    // Parts are only ever a scan's form of answer; a failed scan has none.
    const CommandAnswer failed =
        run_command("cmd_scan_fonts", Json{{"customDir", 5}}, CallContext{nullptr, true});
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.report, nullptr);
    // A command other than the scan takes no notice of report_in_parts and answers in text as
    // usual.
    const CommandAnswer defaults =
        run_command("cmd_get_defaults", Json::object(), CallContext{nullptr, true});
    EXPECT_TRUE(defaults.ok);
    EXPECT_EQ(defaults.report, nullptr);
    EXPECT_NE(defaults.text, "");
}

// Dispatches on `calls` and holds the answer until the returned release is set: the call stays running
// meanwhile.
struct HeldCall {
    // Set by the callback as soon as the answer arrives, before it starts to wait for the release.
    std::promise<CommandAnswer> answered;
    std::promise<void> release;
};

// The callback passes the answer on and then blocks, which keeps the worker inside the call.
// `held` is captured by reference and must outlive the callback. Use it only for commands that run
// on a worker: an inline one would wait on the caller's own thread, before the caller could set
// the release.
void dispatch_held(RunningCalls& calls, std::string_view name, const Json& args, HeldCall& held) {
    // Shared because std::function needs a callable that can be copied, and a plain std::future
    // cannot be.
    auto released = held.release.get_future().share();
    dispatch_command(
        name, args,
        [&held, released](CommandAnswer a) {
            held.answered.set_value(std::move(a));
            released.wait();
        },
        CallContext{&calls, false});
}

TEST(Dispatch, ACallIsRunningFromDispatchUntilItsAnswerIsOut) {
    RunningCalls calls;
    HeldCall held;
    dispatch_held(calls, "cmd_scan_fonts", Json{{"customDir", "/usr/share/fonts/truetype/dejavu"}}, held);
    EXPECT_TRUE(held.answered.get_future().get().ok);
    // The worker is still waiting in the callback here, so the call is listed although its answer
    // is already out.
    const auto seen = calls.running();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]->command, "cmd_scan_fonts");
    // The scan wrote its progress into the control that the caller sees.
    EXPECT_GT(seen[0]->scan.done.load(), 0u);
    EXPECT_EQ(seen[0]->scan.done.load(), seen[0]->scan.total.load());
    // The release has to come first: wait_until_idle would otherwise wait for a callback that is
    // itself waiting for this test.
    held.release.set_value();
    calls.wait_until_idle();
    EXPECT_TRUE(calls.running().empty());
}

TEST(Dispatch, AnOperationCountsItsFilesInTheCallsControl) {
    const auto home = std::filesystem::temp_directory_path() / ("kw-progress-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    Json paths = Json::array();
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/fonts/truetype/dejavu"))
        if (paths.size() < 3) paths.push_back(entry.path().string());
    RunningCalls calls;
    HeldCall held;
    // Mode "copy" leaves the system's fonts in place, and the destination lies under the temporary
    // home, so removing that folder at the end clears the copies.
    dispatch_held(calls, "cmd_extract_unused",
                  Json{{"paths", paths},
                       {"destinationDir", (home / "out").string()},
                       {"mode", "copy"},
                       {"organizeBy", "flat"}},
                  held);
    const CommandAnswer answer = held.answered.get_future().get();
    EXPECT_TRUE(answer.ok) << answer.text;
    const auto seen = calls.running();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]->command, "cmd_extract_unused");
    // An operation counts in `operation`, not in `scan`: the three paths give a total of 3, and
    // done has reached 3 by the time the answer is out.
    EXPECT_EQ(seen[0]->operation.total.load(), 3u);
    EXPECT_EQ(seen[0]->operation.done.load(), 3u);
    held.release.set_value();
    calls.wait_until_idle();
    std::filesystem::remove_all(home);
}

TEST(Dispatch, CallsThatFailBeforeTheyStartAreNeverRunning) {
    RunningCalls calls;
    // An unknown name, an argument of the wrong type and the cancel command: each is answered
    // before dispatch_command returns, so a plain bool will do, and none leaves an entry in the
    // running calls.
    for (const auto& [name, args] :
         std::vector<std::pair<std::string, Json>>{{"cmd_nope", Json::object()},
                                                   {"cmd_scan_fonts", Json{{"customDir", 5}}},
                                                   {"cmd_cancel_scan", Json::object()}}) {
        bool answered = false;
        dispatch_command(
            name, args, [&](CommandAnswer) { answered = true; }, CallContext{&calls, false});
        EXPECT_TRUE(answered) << name;
        EXPECT_TRUE(calls.running().empty()) << name;
    }
}

TEST(Dispatch, CancelScanAnswersNullWithOrWithoutRunningCalls) {
    RunningCalls calls;
    EXPECT_EQ(run_command("cmd_cancel_scan", Json::object(), CallContext{&calls, false}).text, "null");
    // There is no RunningCalls here and thus nothing to cancel, and the command does not know the
    // argument either; the answer is the same "null".
    const CommandAnswer alone = run_command("cmd_cancel_scan", Json{{"unknown", 1}});
    EXPECT_TRUE(alone.ok);
    EXPECT_EQ(alone.text, "null");
}

}  // namespace
}  // namespace kernwell

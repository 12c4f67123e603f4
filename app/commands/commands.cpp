/*
 * Looks a command up by name, decodes its arguments and runs the resulting work, inline or on a
 * worker thread, until one answer comes out. The commands table ties each name to its decoder, its
 * guard and the choice of thread. serve builds a CallScope, lets the decoder turn the JSON into a
 * self-contained callable, and hands both to run_call. Argument errors are therefore answered on
 * the calling thread, before the work starts. An error the work returns is passed on as it is,
 * while an exception is caught and worded by run_guarded.
 */
#include "app/commands/commands.h"

#include <exception>
#include <thread>

#include <fmt/core.h>

#include "app/commands/app_visibility.h"
#include "app/commands/arguments.h"
#include "app/commands/defaults.h"
#include "app/commands/font_cache.h"
#include "app/commands/font_visibility.h"
#include "app/commands/reveal.h"
#include "app/commands/snapshot_list.h"
#include "core/os_error.h"
#include "core/text.h"
#include "operations/extract.h"
#include "operations/flagged.h"
#include "operations/hidden_fonts.h"
#include "operations/sort.h"
#include "operations/undo.h"
#include "scanner/scan.h"

namespace kernwell {
namespace {

using Work = CommandWork;
using Decoded = std::expected<Work, std::string>;

// What one call's work may use beyond its arguments; it lives as long as the work.
struct CallScope {
    // Shared, because the register of running calls and the final answer hold it too, beside the
    // scope.
    std::shared_ptr<CallControl> control;
    // Null when the caller keeps no register of running calls; test it before use.
    RunningCalls* calls = nullptr;
    bool report_in_parts = false;
    std::shared_ptr<const ReportParts> report;  // set by a scan that answers in parts
};

// Entries live in a constant table, so a pointer to one stays valid on a worker thread after the
// call that found it has returned.
struct Command {
    std::string_view name;
    bool inline_;
    CommandGuard guard;
    Decoded (*decode)(const ArgumentReader&, CallScope&);
};

// Turns an operation's outcome into an answer text: the value is encoded, the error is passed
// through unchanged.
template <typename Outcome>
std::expected<std::string, std::string> encoded(const Outcome& outcome) {
    if (!outcome) return std::unexpected(outcome.error());
    return encode(*outcome);
}

Decoded decode_defaults(const ArgumentReader&, CallScope&) {
    return Work([] { return std::expected<std::string, std::string>(encode(collect_defaults())); });
}

Decoded decode_scan(const ArgumentReader& args, CallScope& scope) {
    auto dir = args.optional_string("customDir");
    if (!dir) return std::unexpected(dir.error());
    // The scope is captured by reference because the work writes its report there. That holds only
    // while run_call keeps its shared pointer to the scope until the work has ended.
    return Work([dir = *dir, &scope]() -> std::expected<std::string, std::string> {
        // Started before the scan so that the two overlap; the result is collected only after the
        // scan.
        auto view = load_fontconfig_view_meanwhile();
        auto report = scan_fonts(dir, &scope.control->scan);
        // Leaving early can still take time: the destructor of a future from std::async waits for
        // a load that is already running on its own thread.
        if (!report) return std::unexpected(report.error());
        // When the view could not be loaded, marking does nothing and the scan still succeeds,
        // without the visibility details.
        mark_app_visibility(*report, view.get());
        if (!scope.report_in_parts) return encode(*report);
        // The report leaves through the scope, from where run_call moves it into the answer, so
        // the text stays empty. The report is moved from here and must not be used afterwards.
        scope.report = std::make_shared<const ReportParts>(split_report(std::move(*report)));
        return std::string();
    });
}

Decoded decode_extract(const ArgumentReader& args, CallScope& scope) {
    auto paths = args.required_strings("paths");
    if (!paths) return std::unexpected(paths.error());
    auto destination = args.required_string("destinationDir");
    if (!destination) return std::unexpected(destination.error());
    auto mode = args.required_string("mode");
    if (!mode) return std::unexpected(mode.error());
    auto organize = args.required_string("organizeBy");
    if (!organize) return std::unexpected(organize.error());
    // The values are copied into the work, since the reader refers to the caller's JSON, which may
    // be gone by the time a worker runs. progress is a plain pointer into the scope's control and
    // depends on the scope staying alive.
    return Work([paths = *paths, destination = *destination, mode = *mode, organize = *organize,
                 progress = &scope.control->operation] {
        // The operation is the argument of refresh_font_cache, so it has finished before the
        // refresh begins.
        return encoded(
            refresh_font_cache(extract_unused_fonts(paths, destination, mode, organize, progress)));
    });
}

// One decoder serves both flagged categories; the word given as template argument is handed to
// handle_flagged_fonts and is the only difference.
template <const char* Category>
Decoded decode_flagged(const ArgumentReader& args, CallScope& scope) {
    auto paths = args.required_strings("paths");
    if (!paths) return std::unexpected(paths.error());
    auto action = args.required_string("action");
    if (!action) return std::unexpected(action.error());
    auto archive = args.required_string("archiveDir");
    if (!archive) return std::unexpected(archive.error());
    // A missing flag fails the call and does not count as false, so the caller has to state the
    // choice about permanent handling each time.
    auto confirm = args.required_bool("confirmPermanent");
    if (!confirm) return std::unexpected(confirm.error());
    return Work([paths = *paths, action = *action, archive = *archive, confirm = *confirm,
                 progress = &scope.control->operation] {
        return encoded(
            refresh_font_cache(handle_flagged_fonts(Category, paths, action, archive, confirm, progress)));
    });
}

// Named arrays, because a string literal cannot be a template argument.
constexpr char duplicates_word[] = "Duplicates";
constexpr char corrupted_word[] = "Corrupted";

Decoded decode_sort(const ArgumentReader& args, CallScope& scope) {
    // Required even when sourceFolder is given; a caller with nothing to list sends an empty
    // array.
    auto paths = args.required_strings("paths");
    if (!paths) return std::unexpected(paths.error());
    auto source = args.optional_string("sourceFolder");
    if (!source) return std::unexpected(source.error());
    auto destination = args.required_string("destinationDir");
    if (!destination) return std::unexpected(destination.error());
    auto mode = args.required_string("mode");
    if (!mode) return std::unexpected(mode.error());
    // Optional here, unlike in decode_extract: absent or null becomes "language" when the work is
    // built.
    auto organize = args.optional_string("organizeBy");
    if (!organize) return std::unexpected(organize.error());
    return Work([paths = *paths, source = *source, destination = *destination, mode = *mode,
                 organize = organize->value_or("language"), progress = &scope.control->operation] {
        return encoded(refresh_font_cache(sort_fonts(paths, source, destination, mode, organize, progress)));
    });
}

Decoded decode_cancel_scan(const ArgumentReader&, CallScope& scope) {
    // The register reaches the scans of other calls; this call's own scope holds only its own
    // control. Without a register there is nothing to cancel, and the answer is still a success
    // with the JSON text null.
    return Work([calls = scope.calls] {
        if (calls != nullptr) calls->cancel_scans();
        return std::expected<std::string, std::string>("null");
    });
}

Decoded decode_undo(const ArgumentReader& args, CallScope& scope) {
    auto id = args.optional_string("snapshotId");
    if (!id) return std::unexpected(id.error());
    // An absent or null snapshotId travels on as an empty optional, and undo_operation settles
    // what that means.
    return Work([id = *id, progress = &scope.control->operation] {
        // The operation is passed as a callable and not as a result, so that with_visibility_proof
        // can do work of its own around it. The cache refresh belongs to the wrapped step.
        return encoded(
            with_visibility_proof([&] { return refresh_font_cache(undo_operation(id, progress)); }, false));
    });
}

Decoded decode_hide_fonts(const ArgumentReader& args, CallScope&) {
    auto paths = args.required_strings("paths");
    if (!paths) return std::unexpected(paths.error());
    // Absent means false, so a call without dryRun really hides the fonts.
    auto dry_run = args.optional_bool("dryRun");
    if (!dry_run) return std::unexpected(dry_run.error());
    return Work([paths = *paths, dry_run = *dry_run] {
        return encoded(with_visibility_proof([&] { return hide_fonts(paths, dry_run); }, true));
    });
}

Decoded decode_show_fonts(const ArgumentReader& args, CallScope&) {
    auto all = args.optional_bool("all");
    if (!all) return std::unexpected(all.error());
    std::vector<std::string> paths;
    // With all set, paths is not read, so {"all": true} is enough and a paths of the wrong type
    // goes unnoticed. Without it, paths is required.
    if (!*all) {
        auto given = args.required_strings("paths");
        if (!given) return std::unexpected(given.error());
        paths = std::move(*given);
    }
    auto dry_run = args.optional_bool("dryRun");
    if (!dry_run) return std::unexpected(dry_run.error());
    return Work([paths = std::move(paths), all = *all, dry_run = *dry_run] {
        return encoded(with_visibility_proof([&] { return show_fonts(paths, all, dry_run); }, false));
    });
}

Decoded decode_list_hidden(const ArgumentReader&, CallScope&) {
    return Work([]() -> std::expected<std::string, std::string> {
        auto hidden = read_hidden_fonts();
        if (!hidden) return std::unexpected(hidden.error());
        Json answer = Json::object();
        answer["rules_file"] = path_text(hidden->rules_file);
        answer["files"] = hidden->paths;
        return compact_json(answer);
    });
}

Decoded decode_list_snapshots(const ArgumentReader&, CallScope&) {
    return Work([] { return std::expected<std::string, std::string>(compact_json(snapshot_list())); });
}

Decoded decode_open_folder(const ArgumentReader& args, CallScope&) {
    auto path = args.required_string("path");
    if (!path) return std::unexpected(path.error());
    return Work([path = *path]() -> std::expected<std::string, std::string> {
        // reveal_folder returns a text only on failure, so a value here is the error.
        if (auto error = reveal_folder(path)) return std::unexpected(*error);
        return std::string("null");
    });
}

Decoded decode_open_in_glyphdock(const ArgumentReader& args, CallScope&) {
    auto path = args.required_string("exportPath");
    if (!path) return std::unexpected(path.error());
    return Work([path = *path]() -> std::expected<std::string, std::string> {
        auto message = open_in_glyphdock(path);
        if (!message) return std::unexpected(message.error());
        return compact_json(Json(*message));
    });
}

// Inline commands are wrapped too: an exception escaping on the window's thread would end the program.
constexpr Command commands[] = {
    {"cmd_get_defaults", false, {"Defaults task error: {}", true}, decode_defaults},
    {"cmd_scan_fonts", false, {"Scan task error: {}"}, decode_scan},
    {"cmd_extract_unused", false, {"Extract task error: {}"}, decode_extract},
    {"cmd_handle_duplicates", false, {"Duplicates task error: {}"}, decode_flagged<duplicates_word>},
    {"cmd_handle_corrupted", false, {"Corrupted task error: {}"}, decode_flagged<corrupted_word>},
    {"cmd_sort_by_language", false, {"Sort task error: {}"}, decode_sort},
    {"cmd_undo_last", false, {"Undo task error: {}"}, decode_undo},
    {"cmd_hide_fonts", false, {"Hide task error: {}"}, decode_hide_fonts},
    {"cmd_show_fonts", false, {"Show task error: {}"}, decode_show_fonts},
    {"cmd_list_hidden", false, {"Hidden fonts task error: {}"}, decode_list_hidden},
    {"cmd_list_snapshots", false, {"History task error: {}"}, decode_list_snapshots},
    {"cmd_open_folder", true, {"Open folder task error: {}"}, decode_open_folder},
    {"cmd_open_in_glyphdock", true, {"Glyphdock task error: {}"}, decode_open_in_glyphdock},
    {"cmd_cancel_scan", true, {"Cancel task error: {}"}, decode_cancel_scan},
};

// Gives null for an unknown name, and every caller has to test for that.
const Command* find_command(std::string_view name) {
    for (const auto& command : commands)
        if (command.name == name) return &command;
    return nullptr;
}

// An error returned by the work becomes an answer with ok false. run_caught counts it as a normal
// end, so it is neither retried nor wrapped.
CommandAnswer answer_of(const std::expected<std::string, std::string>& outcome) {
    return outcome ? CommandAnswer{true, *outcome} : CommandAnswer{false, outcome.error()};
}

// The work's answer, or the description of how it ended abnormally.
std::expected<CommandAnswer, std::string> run_caught(const CommandWork& work) {
    try {
        return answer_of(work());
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format("task panicked: {}", e.what()));
    } catch (...) {
        return std::unexpected(std::string("task panicked with an unknown failure"));
    }
}

}  // namespace

// Only an exception leads to the second run or to the wrapper. A scan that throws "boom" answers
// "Scan task error: task panicked: boom"; the defaults command, which has retry_once, runs again
// first and is wrapped only if it throws twice. Work under such a guard must bear being run twice.
CommandAnswer run_guarded(const CommandGuard& guard, const CommandWork& work) {
    auto answer = run_caught(work);
    if (!answer && guard.retry_once) answer = run_caught(work);
    if (answer) return *answer;
    // fmt::runtime is needed because the wrapper comes from the table and is no compile-time
    // constant here.
    return {false, fmt::format(fmt::runtime(guard.wrapper), answer.error())};
}

bool runs_inline(std::string_view name) {
    // An unknown name gives false; dispatching it still answers at once, with the error.
    const Command* command = find_command(name);
    return command != nullptr && command->inline_;
}

namespace {

std::shared_ptr<CallScope> new_scope(const Command& command, const CallContext& context) {
    return std::make_shared<CallScope>(CallScope{std::make_shared<CallControl>(std::string(command.name)),
                                                 context.calls, context.report_in_parts, nullptr});
}

// A joined worker is waited for to its very end: the command line's process ends right after the answer, and
// a worker still ending (OpenSSL frees its per-thread state then) would race the exit.
enum class Worker { Detached, Joined };

void run_call(const Command* command, CommandWork work, AnswerCallback answer,
              std::shared_ptr<CallScope> scope, Worker worker = Worker::Detached) {
    // An inline call is never registered, and its answer carries neither report nor control.
    if (command->inline_) return answer(run_guarded(command->guard, work));
    RunningCalls* calls = scope->calls;
    // Registered before the thread exists, so that a cancel or a shutdown coming right after this
    // finds the call.
    if (calls != nullptr) calls->add(scope->control);
    try {
        // answer and scope are copied because the handler below needs both if the thread cannot
        // start; the work is not needed there and is moved.
        std::thread thread([command, work = std::move(work), answer, scope, calls]() mutable {
            CommandAnswer outcome = run_guarded(command->guard, work);
            // Taken only after the work has run, since it is the scan's work that fills it.
            outcome.report = std::move(scope->report);
            outcome.control = scope->control;
            answer(std::move(outcome));
            // The call counts as running until its answer is out, so that a shutdown waits for it.
            auto control = std::move(scope->control);
            // The control was moved out first because finish still needs it once the worker has
            // let go of its share of the scope.
            scope.reset();
            if (calls != nullptr) calls->finish(control);
        });
        worker == Worker::Joined ? thread.join() : thread.detach();
    } catch (const std::system_error& e) {
        // No worker will take the call off the register, so it is done here, before the failure is
        // answered.
        if (calls != nullptr) calls->finish(scope->control);
        answer({false, fmt::format("OS can't spawn worker thread: {}", os_error_text(e.code()))});
    }
}

}  // namespace

void dispatch_work(std::string_view name, CommandWork work, AnswerCallback answer) {
    const Command* command = find_command(name);
    if (command == nullptr) return answer({false, fmt::format("Command {} not found", name)});
    // The work arrives ready-made, so nothing is decoded; the empty context means no register and
    // no report in parts.
    run_call(command, std::move(work), std::move(answer), new_scope(*command, {}));
}

namespace {

void serve(std::string_view name, const Json& args, AnswerCallback answer, CallContext context,
           Worker worker) {
    const Command* command = find_command(name);
    if (command == nullptr) return answer({false, fmt::format("Command {} not found", name)});
    auto scope = new_scope(*command, context);
    // The reader only borrows args. Decoders copy what they keep, so the JSON may go away as soon
    // as serve returns, even with a detached worker still running.
    auto work = command->decode(ArgumentReader(command->name, args), *scope);
    if (!work) return answer({false, work.error()});
    run_call(command, std::move(*work), std::move(answer), std::move(scope), worker);
}

}  // namespace

void dispatch_command(std::string_view name, const Json& args, AnswerCallback answer, CallContext context) {
    // For a command that is not inline, this may return before the answer callback has run, and
    // the callback then runs on the worker's thread.
    serve(name, args, std::move(answer), context, Worker::Detached);
}

CommandAnswer run_command(std::string_view name, const Json& args, CallContext context) {
    CommandAnswer outcome;
    // The callback writes to a local by reference. This works because every path answers before
    // serve returns: errors and inline commands directly, the rest through the joined worker. With
    // a detached worker the reference would dangle.
    serve(
        name, args, [&outcome](CommandAnswer a) { outcome = std::move(a); }, context, Worker::Joined);
    return outcome;
}

}  // namespace kernwell

#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/commands/report_parts.h"
#include "app/commands/running_calls.h"
#include "core/json_form.h"

namespace kernwell {

// One answer to one call: the compact JSON result, or the error text the page shows as it is.
struct CommandAnswer {
    CommandAnswer() = default;
    CommandAnswer(bool ok_, std::string text_, std::shared_ptr<const ReportParts> report_ = nullptr)
        : ok(ok_), text(std::move(text_)), report(std::move(report_)) {}

    bool ok = false;
    std::string text;
    // Only for a scan asked to answer in parts: the report, with text left empty.
    std::shared_ptr<const ReportParts> report;
    // For a call that ran on a worker: its control, with the progress as the work left it.
    std::shared_ptr<const CallControl> control;
};

// How one caller runs its calls.
struct CallContext {
    // Where the call's progress and stop request live while it runs, and what cmd_cancel_scan reaches.
    RunningCalls* calls = nullptr;
    // cmd_scan_fonts answers with the report in parts instead of one JSON text.
    bool report_in_parts = false;
};

using AnswerCallback = std::function<void(CommandAnswer)>;

// A decoded call, ready to run: the encoded result or the operation's error text.
using CommandWork = std::function<std::expected<std::string, std::string>()>;

// What a command answers when its work ends abnormally (an exception escapes it): the wrapper text, its "{}"
// holding a description of the failure; with retry_once the work first runs once more and only the retry's
// own abnormal end is wrapped.
struct CommandGuard {
    std::string_view wrapper;
    bool retry_once = false;
};

// Runs the work under the guard: its result or error text as it is, or the guard's answer to an abnormal end.
CommandAnswer run_guarded(const CommandGuard& guard, const CommandWork& work);

// True for the two short commands that run on the receiving thread.
bool runs_inline(std::string_view name);

// Serves one call and answers it exactly once: inline commands before returning, the others from a worker
// thread.
void dispatch_command(std::string_view name, const Json& args, AnswerCallback answer,
                      CallContext context = {});

// Serves an already decoded call of the named command: its thread and its guard from the command table,
// `work` in place of the decoding. Tests use it to make a command's work fail.
void dispatch_work(std::string_view name, CommandWork work, AnswerCallback answer);

// The same call, waited for to the end of its worker thread; for the command line.
CommandAnswer run_command(std::string_view name, const Json& args, CallContext context = {});

}  // namespace kernwell

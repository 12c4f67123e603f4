#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/json_form.h"

namespace kernwell {

// One answer to one call: the compact JSON result, or the error text the page shows as it is.
struct CommandAnswer {
    bool ok = false;
    std::string text;
};

using AnswerCallback = std::function<void(CommandAnswer)>;

// A decoded call, ready to run: the encoded result or the operation's error text.
using CommandWork = std::function<std::expected<std::string, std::string>()>;

// Runs the work; a failure that escapes it becomes the wrapper text ("Scan task error: {}" …), or, with an empty
// wrapper, the work runs once more and its answer stands.
CommandAnswer run_guarded(std::string_view wrapper, const CommandWork& work);

// True for the two short commands that run on the receiving thread.
bool runs_inline(std::string_view name);

// Serves one call and answers it exactly once: inline commands before returning, the others from a worker thread.
void dispatch_command(std::string_view name, const Json& args, AnswerCallback answer);

// The same call, waited for; for the command line.
CommandAnswer run_command(std::string_view name, const Json& args);

}  // namespace kernwell

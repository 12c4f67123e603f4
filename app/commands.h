#pragma once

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

// True for the two short commands that run on the receiving thread.
bool runs_inline(std::string_view name);

// Serves one call and answers it exactly once: inline commands before returning, the others from a worker thread.
void dispatch_command(std::string_view name, const Json& args, AnswerCallback answer);

// The same call, waited for; for the command line.
CommandAnswer run_command(std::string_view name, const Json& args);

}  // namespace kernwell

#pragma once

#include <optional>
#include <string>

#include "app/commands/running_calls.h"

namespace kernwell {

// The detail of the page's "kernwell:progress" event for a call:
// {command, phase: "walking" | "inspecting" | "grouping" | "working" | "done", found, done, total}.
// Nothing for commands that show no progress (defaults, the short inline ones).
std::optional<std::string> progress_detail_json(const CallControl& call, bool finished);

// The script that hands one detail to the page.
std::string progress_event_script(const std::string& detail_json);

}  // namespace kernwell

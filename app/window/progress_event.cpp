/*
 * Turns the counters of a call into the JSON detail of a page event, and wraps such a detail in
 * the script that dispatches it. The command name picks the source: a scan has its own phase and
 * counters, the listed operations share a done and total pair, and other commands yield nothing.
 * The counters are only loaded here, never written.
 */
#include "app/window/progress_event.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/core.h>

namespace kernwell {

namespace {

constexpr std::array<std::string_view, 5> operation_commands = {"cmd_extract_unused", "cmd_handle_duplicates",
                                                                "cmd_handle_corrupted",
                                                                "cmd_sort_by_language", "cmd_undo_last"};

std::string_view scan_phase_name(ScanPhase phase) {
    switch (phase) {
        case ScanPhase::Walking:
            return "walking";
        case ScanPhase::Inspecting:
            return "inspecting";
        // The scan's own end comes before its report is encoded: the call is still grouping for the page.
        case ScanPhase::Grouping:
        case ScanPhase::Done:
            return "grouping";
    }
    // Reached only by a value outside the cases above; without a default label, compilers can warn
    // when an enumerator is not handled.
    return "walking";
}

}  // namespace

std::optional<std::string> progress_detail_json(const CallControl& call, bool finished) {
    const bool scan = call.command == "cmd_scan_fonts";
    const bool operation = std::ranges::find(operation_commands, call.command) != operation_commands.end();
    if (!scan && !operation) return std::nullopt;
    std::string_view phase = finished ? "done" : "working";
    std::size_t found = 0, done = 0, total = 0;
    if (scan) {
        if (!finished) phase = scan_phase_name(call.scan.phase.load());
        // The fields are loaded one after another, not as one snapshot, so they may stem from
        // slightly different moments.
        found = call.scan.found.load();
        done = call.scan.done.load();
        total = call.scan.total.load();
    } else {
        done = call.operation.done.load();
        total = call.operation.total.load();
    }
    // A done count that runs ahead of its total is capped: 12 of 10 prints 10. With a total of 0
    // there is no cap. The command needs no JSON escaping because only the names matched above get
    // this far.
    return fmt::format(R"({{"command":"{}","phase":"{}","found":{},"done":{},"total":{}}})", call.command,
                       phase, found, std::min(done, total == 0 ? done : total), total);
}

std::string progress_event_script(const std::string& detail_json) {
    // The detail is pasted in as a JavaScript expression, so it must already be valid JSON.
    return fmt::format("window.dispatchEvent(new CustomEvent('kernwell:progress', {{detail: {}}}));",
                       detail_json);
}

}  // namespace kernwell

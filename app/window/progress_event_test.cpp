/*
 * Pins the exact text of the progress JSON and of the page script, so that a changed key order,
 * spelling or space fails here. The counters of a hand-made call are set directly, with no scan or
 * operation running.
 */
#include "app/window/progress_event.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

namespace kernwell {
namespace {

TEST(ProgressDetail, AScanReportsItsPhaseAndCounts) {
    CallControl call("cmd_scan_fonts");
    // The two Done rows differ only in `finished`: the phase alone still prints "grouping". The
    // last row finishes in the middle of inspecting, at 3 of 9, and prints "done" with its counts
    // as they stand, not raised to the total.
    const struct {
        ScanPhase phase;
        std::size_t found, done, total;
        bool finished;
        const char* json;
    } cases[] = {
        {ScanPhase::Walking, 120, 0, 0, false,
         R"({"command":"cmd_scan_fonts","phase":"walking","found":120,"done":0,"total":0})"},
        {ScanPhase::Inspecting, 500, 42, 500, false,
         R"({"command":"cmd_scan_fonts","phase":"inspecting","found":500,"done":42,"total":500})"},
        {ScanPhase::Grouping, 500, 500, 500, false,
         R"({"command":"cmd_scan_fonts","phase":"grouping","found":500,"done":500,"total":500})"},
        {ScanPhase::Done, 500, 500, 500, false,
         R"({"command":"cmd_scan_fonts","phase":"grouping","found":500,"done":500,"total":500})"},
        {ScanPhase::Done, 500, 500, 500, true,
         R"({"command":"cmd_scan_fonts","phase":"done","found":500,"done":500,"total":500})"},
        {ScanPhase::Inspecting, 9, 3, 9, true,
         R"({"command":"cmd_scan_fonts","phase":"done","found":9,"done":3,"total":9})"},
    };
    for (const auto& c : cases) {
        // The rows share one call, so each sets all four scan fields and nothing carries over from
        // the row before.
        call.scan.phase = c.phase;
        call.scan.found = c.found;
        call.scan.done = c.done;
        call.scan.total = c.total;
        EXPECT_EQ(progress_detail_json(call, c.finished), c.json);
    }
}

TEST(ProgressDetail, OperationsAreWorkingUntilDoneAndOtherCommandsHaveNone) {
    // These names repeat the list in the implementation; one dropped there would yield nothing and
    // fail here.
    for (const char* name : {"cmd_extract_unused", "cmd_handle_duplicates", "cmd_handle_corrupted",
                             "cmd_sort_by_language", "cmd_undo_last"}) {
        CallControl call(name);
        // Only the operation counters are filled. An operation has no found count, so the JSON
        // must show 0 for it.
        call.operation.total = 300;
        call.operation.done = 120;
        EXPECT_EQ(
            progress_detail_json(call, false),
            fmt::format(R"({{"command":"{}","phase":"working","found":0,"done":120,"total":300}})", name));
        EXPECT_EQ(progress_detail_json(call, true),
                  fmt::format(R"({{"command":"{}","phase":"done","found":0,"done":120,"total":300}})", name));
    }
    // An unknown name such as "cmd_nope" is treated like a known command without progress.
    for (const char* name : {"cmd_get_defaults", "cmd_open_folder", "cmd_cancel_scan", "cmd_nope"})
        EXPECT_FALSE(progress_detail_json(CallControl(name), false).has_value()) << name;
}

TEST(ProgressDetail, TheScriptDispatchesTheDetailAsItIs) {
    // The detail goes in without quotes around it, so the page receives an object and not a string
    // it would have to parse.
    EXPECT_EQ(progress_event_script(R"({"a":1})"),
              "window.dispatchEvent(new CustomEvent('kernwell:progress', {detail: {\"a\":1}}));");
}

}  // namespace
}  // namespace kernwell

/*
 * Turns the outcome of an operation, or of its dry run, into text and an exit code. Both printers
 * deal with a failure first, putting its text on standard error and returning 1, and then choose
 * between JSON and a readable summary. The dry run is printed from the typed plan, while a
 * finished operation is parsed back from the answer's JSON text, so its summary depends on the key
 * names there.
 */
#include "app/cli/cli_output.h"

#include <unistd.h>

#include <iostream>
#include <map>
#include <string>

#include <fmt/core.h>

namespace kernwell {
namespace {

void print_summary(const Json& r) {
    fmt::print("{}: {} processed, {} skipped (protected), {} copied instead of moved, {} failed\n",
               r.value("action", ""), r.value("processed_count", 0), r.value("skipped_protected_count", 0),
               r.value("copied_fallback_count", 0), r.value("failed_count", 0));
    if (const std::string folder = r.value("destination_dir", ""); !folder.empty())
        fmt::print("  folder:   {}\n", folder);
    // The type is checked as well as the key, because a key holding null is present and
    // get<std::string>() would throw on it.
    if (r.contains("snapshot_id") && r["snapshot_id"].is_string())
        fmt::print(
            fmt::runtime(r.value("action", "") == "undo" ? "  snapshot: {} (replayed)\n"
                                                         : "  snapshot: {} ('kernwell undo' reverses it)\n"),
            r["snapshot_id"].get<std::string>());
    if (r.contains("notes") && r["notes"].is_array())
        for (const auto& note : r["notes"])
            if (note.is_string()) fmt::print("  note:     {}\n", note.get<std::string>());
}

// The fallback is static because a reference is returned: an index past the end, as with the
// default empty notes, must still refer to a living string.
const std::string& note_of(const std::vector<std::string>& notes, std::size_t k) {
    static const std::string none;
    return k < notes.size() ? notes[k] : none;
}

Json step_json(const PlannedStep& step, const std::string& note) {
    Json out = Json::object();
    out["step"] = std::string(step_word(step.kind));
    out["source"] = step.source;
    // Empty texts become null, so each step carries the same five keys.
    out["target"] = step.target.empty() ? Json(nullptr) : Json(step.target);
    out["reason"] = step.reason.empty() ? Json(nullptr) : Json(step.reason);
    out["note"] = note.empty() ? Json(nullptr) : Json(note);
    return out;
}

}  // namespace

int print_result(const CommandAnswer& answer, bool json) {
    if (!answer.ok) {
        std::cerr << answer.text << '\n';
        return 1;
    }
    // With exceptions turned off, text that is not JSON gives a discarded value and is then
    // printed as received.
    const Json result = Json::parse(answer.text, nullptr, false);
    if (json || result.is_discarded()) {
        std::cout << answer.text << '\n';
    } else {
        print_summary(result);
    }
    // is_object() comes first because value() throws on other types; a missing failed_count counts
    // as 0, and 2 failures give exit code 1.
    return result.is_object() && result.value("failed_count", 0) > 0 ? 1 : 0;
}

int print_plan(const PlanOutcome& plan, bool json, const std::vector<std::string>& notes) {
    if (!plan) {
        std::cerr << plan.error() << '\n';
        return 1;
    }
    if (json) {
        Json steps = Json::array();
        for (std::size_t k = 0; k < plan->steps.size(); ++k)
            steps.push_back(step_json(plan->steps[k], note_of(notes, k)));
        Json out = Json::object();
        out["dry_run"] = true;
        out["action"] = plan->action;
        out["destination_dir"] = plan->destination_dir;
        out["steps"] = std::move(steps);
        std::cout << compact_json(out) << '\n';
        return 0;
    }
    // The map is ordered by word, so the tally's order does not depend on the steps' order.
    std::map<std::string_view, std::size_t> counts;
    for (std::size_t k = 0; k < plan->steps.size(); ++k) {
        const PlannedStep& step = plan->steps[k];
        const std::string_view word = step_word(step.kind);
        ++counts[word];
        std::string line = fmt::format("{:<12} {}", word, step.source);
        if (!step.target.empty()) line += fmt::format(" -> {}", step.target);
        if (!step.reason.empty()) line += fmt::format(" ({})", step.reason);
        if (const std::string& note = note_of(notes, k); !note.empty()) line += fmt::format(" [{}]", note);
        fmt::print("{}\n", line);
    }
    std::string tally;
    for (const auto& [word, count] : counts)
        tally += fmt::format("{}{} {}", tally.empty() ? "" : ", ", count, word);
    fmt::print("Dry run of {}: {}; nothing was changed.\n", plan->action, tally.empty() ? "no files" : tally);
    return 0;
}

bool confirm_removal(std::size_t files) {
    // A pipe or script cannot confirm by feeding in "yes".
    if (::isatty(STDIN_FILENO) != 1) return false;
    std::cerr << fmt::format("Permanently remove {} file{}? This cannot be undone. Type \"yes\" to confirm: ",
                             files, files == 1 ? "" : "s");
    std::string line;
    if (!std::getline(std::cin, line)) return false;
    // Only the exact word counts: "Yes", "yes " and an empty line all refuse.
    return line == "yes";
}

}  // namespace kernwell

/*
 * Runs the operations that change font files: extract, archive or remove, sort and undo. Each run_
 * function follows one path: parse the options, answer --help, check the values, work out
 * destination and files, then either print a plan or run the command. With --dry-run it returns
 * after the plan_ function and never reaches run_operation. Paths are made absolute before they
 * enter a plan or a call. select_files, shared by extract and the flagged commands, gives back
 * either the files or the status to exit with.
 */
#include "app/cli/cli_operations.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>

#include <fmt/core.h>

#include "app/cli/cli_arguments.h"
#include "app/cli/cli_help.h"
#include "app/cli/cli_output.h"
#include "app/cli/cli_progress.h"
#include "app/cli/cli_scan.h"
#include "app/cli/option_parser.h"
#include "app/cli/review_notes.h"
#include "app/commands/commands.h"
#include "app/commands/defaults.h"
#include "core/file_status.h"
#include "core/text.h"
#include "operations/plan.h"

namespace kernwell {
namespace {

namespace fs = std::filesystem;

// Keeps order and duplicates as given.
std::vector<std::string> absolute_texts(const std::vector<std::string>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(absolute_text(p));
    return out;
}

// The command's call through the command layer, with a progress bar on a terminal.
CommandAnswer run_operation(std::string_view name, const Json& args, std::string label) {
    // Declared before the bar, whose callback holds a reference to it: locals are destroyed in
    // reverse order, so the bar goes first.
    RunningCalls calls;
    ProgressBar bar([&calls, label] {
        // Stays at 0 of 0 while no call is running. If several ran, the last one would set the
        // numbers; this function starts one.
        ProgressReading reading{label, 0, 0};
        for (const auto& call : calls.running()) {
            reading.done = call->operation.done.load();
            reading.total = call->operation.total.load();
        }
        return reading;
    });
    // Handing over calls is what lets the bar find the counters of the running command.
    CommandAnswer answer = run_command(name, args, CallContext{&calls, false});
    // Ends the bar before the caller prints the result, so the two do not mix on a terminal.
    bar.finish();
    return answer;
}

// flat_allowed is true for extract and false for sort, so "--by flat" is a usage error there.
bool valid_organisation(const std::string& by, bool flat_allowed) {
    return by == "language" || by == "family" || by == "language_family" || (flat_allowed && by == "flat");
}

// The first list holds flags, read with has; the second holds options that take a value, read with
// value. The same layout serves the lists below, and the help texts have to name the same options.
const OptionNames extract_options{{"--move", "--all-unused", "--dry-run", "--json", "--help"},
                                  {"--to", "--by", "--in"}};
const OptionNames flagged_options{{"--yes", "--all", "--dry-run", "--json", "--help"}, {"--to", "--in"}};
const OptionNames sort_options{{"--move", "--dry-run", "--json", "--help"}, {"--to", "--by"}};
const OptionNames undo_options{{"--dry-run", "--json", "--help"}, {"--snapshot"}};

int show_help(const std::string& command) {
    std::cout << command_help(command);
    return 0;
}

// FILE operands, or the files a fresh scan picks with --all / --all-unused; nothing when the scan failed.
struct Selection {
    std::vector<std::string> paths;
    int status = 0;                    // non-zero: stop with this exit status
    // Empty when the files were named by hand; run_flagged hands it on for the notes of a dry run.
    std::optional<ScanReport> report;  // the scan the files were picked from
};

// Turns operands or a scan into paths. Usage mistakes are settled before the scan, which is the
// slow part. The caller must check status before it uses the paths, which are empty after a
// failure.
Selection select_files(const std::string& command, const ParsedOptions& options, std::string_view all_flag,
                       ScanPick pick) {
    const bool all = options.has(all_flag);
    if (all && !options.operands.empty())
        return {{}, usage_error(command, fmt::format("give either files or {}, not both", all_flag)), {}};
    if (!all && options.value("--in"))
        return {{}, usage_error(command, fmt::format("--in goes with {}", all_flag)), {}};
    // At this point files and the flag are not mixed, so without the flag the operands are the
    // whole selection.
    if (!all) {
        if (options.operands.empty())
            return {{}, usage_error(command, fmt::format("no font files given (or {})", all_flag)), {}};
        return {absolute_texts(options.operands), 0, {}};
    }
    std::optional<std::string> folder;
    if (const auto* in = options.value("--in")) folder = absolute_text(*in);
    auto report = scan_with_progress(folder);
    if (!report) {
        std::cerr << report.error() << '\n';
        return {{}, 1, {}};
    }
    // Picked while the report is still whole, because the next line moves it into the result. An
    // empty pick is not an error here; the status stays 0.
    auto paths = pick_paths(*report, pick);
    return {std::move(paths), 0, std::move(*report)};
}

}  // namespace

// Checks the organisation before selecting files, so a mistyped --by does not cost a scan.
int run_extract(const std::vector<std::string>& args) {
    auto options = parse_options(args, 1, extract_options);
    if (!options) return usage_error("extract", options.error());
    if (options->has("--help")) return show_help("extract");
    const std::string by = options->value("--by") ? *options->value("--by") : "language";
    if (!valid_organisation(by, true))
        return usage_error("extract", fmt::format("unknown organisation: {}", by));
    const bool json = options->has("--json");
    const std::string mode = options->has("--move") ? "move" : "copy";
    const std::string to = options->value("--to") ? absolute_text(*options->value("--to"))
                                                  : collect_defaults().export_for_glyphdock;
    // Also runs for --dry-run, since the plan needs the real files.
    const auto selection = select_files("extract", *options, "--all-unused", ScanPick::Unused);
    if (selection.status != 0) return selection.status;

    if (options->has("--dry-run")) return print_plan(plan_extract(selection.paths, to, mode, by), json);
    const Json call{{"paths", selection.paths}, {"destinationDir", to}, {"mode", mode}, {"organizeBy", by}};
    return print_result(run_operation("cmd_extract_unused", call, "Extracting"), json);
}

// Serves duplicates and corrupted; args[0] tells which, and also goes into the messages and the
// help lookup. It must be one of these two, because anything but duplicates is handled as
// corrupted.
int run_flagged(const std::vector<std::string>& args) {
    const std::string& command = args[0];
    auto options = parse_options(args, 1, flagged_options);
    if (!options) return usage_error(command, options.error());
    if (options->has("--help")) return show_help(command);
    if (options->operands.empty()) return usage_error(command, "say archive or remove");
    // A copy, not a reference: the operand is erased below and the name is still needed
    // afterwards.
    const std::string action = options->operands.front();
    if (action != "archive" && action != "remove")
        return usage_error(command, fmt::format("unknown action: {} (archive or remove)", action));
    // Leaves just the files: "archive a.ttf b.ttf" becomes a.ttf and b.ttf. Without this,
    // select_files would take the action for a font file and refuse every use of --all.
    options->operands.erase(options->operands.begin());
    const bool json = options->has("--json");
    const bool removal = action == "remove";
    const std::string to =
        options->value("--to") ? absolute_text(*options->value("--to")) : collect_defaults().archive_root;
    const bool duplicates = command == "duplicates";
    const auto selection = select_files(command, *options, "--all",
                                        duplicates ? ScanPick::SurplusDuplicates : ScanPick::Corrupted);
    if (selection.status != 0) return selection.status;
    const std::string_view category = duplicates ? "Duplicates" : "Corrupted";

    // Comes before the question about removal, so a dry run never asks.
    if (options->has("--dry-run")) {
        const auto plan = plan_flagged(category, selection.paths, action, to);
        // Notes are written only for a plan that succeeded; a failed one gets an empty list, as
        // there is no plan to read.
        return print_plan(
            plan, json,
            plan ? review_notes(*plan, duplicates, selection.report) : std::vector<std::string>{});
    }
    // Evaluated from left to right: archiving needs no approval, --yes gives it, and otherwise the
    // user is asked, with the number of files. A no does not stop here; it travels as
    // confirmPermanent false, and the command gives the answer.
    const bool confirmed = !removal || options->has("--yes") || confirm_removal(selection.paths.size());
    const Json call{
        {"paths", selection.paths}, {"action", action}, {"archiveDir", to}, {"confirmPermanent", confirmed}};
    return print_result(run_operation(duplicates ? "cmd_handle_duplicates" : "cmd_handle_corrupted", call,
                                      removal ? "Removing" : "Archiving"),
                        json);
}

// Builds its own file choice instead of using select_files, because a folder operand is passed on
// by name and not expanded here.
int run_sort(const std::vector<std::string>& args) {
    auto options = parse_options(args, 1, sort_options);
    if (!options) return usage_error("sort", options.error());
    if (options->has("--help")) return show_help("sort");
    const std::string by = options->value("--by") ? *options->value("--by") : "language";
    if (!valid_organisation(by, false))
        return usage_error("sort", fmt::format("unknown organisation: {}", by));
    if (options->operands.empty()) return usage_error("sort", "give a folder or font files to sort");
    const bool json = options->has("--json");
    const std::string mode = options->has("--move") ? "move" : "copy";
    std::string to;
    if (const auto* given = options->value("--to")) {
        to = absolute_text(*given);
    } else {
        const AppDefaults defaults = collect_defaults();
        // Only family has its own folder; language and language_family share the language one.
        to = by == "family" ? defaults.sorted_by_family : defaults.sorted_by_language;
    }
    std::optional<std::string> source;
    std::vector<std::string> paths;
    // Exactly one operand that is a folder becomes the source, and paths stays empty. In all other
    // cases source stays empty and every operand goes into paths.
    if (options->operands.size() == 1 && is_folder(options->operands.front()))
        source = absolute_text(options->operands.front());
    else
        paths = absolute_texts(options->operands);

    if (options->has("--dry-run")) return print_plan(plan_sort(paths, source, to, mode, by), json);
    // sourceFolder is present in both cases: null for a list of files, replaced by the folder's
    // path below when there is one.
    Json call{{"paths", paths},
              {"sourceFolder", nullptr},
              {"destinationDir", to},
              {"mode", mode},
              {"organizeBy", by}};
    if (source) call["sourceFolder"] = *source;
    return print_result(run_operation("cmd_sort_by_language", call, "Sorting"), json);
}

// Takes no operands, so an identifier typed without --snapshot is refused instead of the newest
// snapshot being undone.
int run_undo(const std::vector<std::string>& args) {
    auto options = parse_options(args, 1, undo_options);
    if (!options) return usage_error("undo", options.error());
    if (options->has("--help")) return show_help("undo");
    if (!options->operands.empty())
        return usage_error("undo", fmt::format("unexpected argument: {}", options->operands.front()));
    const bool json = options->has("--json");
    // Passed to the plan and the call alike, so a dry run looks at the same choice as the real
    // undo.
    std::optional<std::string> id;
    if (const auto* named = options->value("--snapshot")) id = *named;
    if (options->has("--dry-run")) return print_plan(plan_undo(id), json);
    // The key is left out when no identifier was given, and the command then takes the newest
    // snapshot.
    Json call = Json::object();
    if (id) call["snapshotId"] = *id;
    return print_result(run_operation("cmd_undo_last", call, "Undoing"), json);
}

}  // namespace kernwell

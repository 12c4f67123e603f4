/*
 * Hides fonts from applications, shows them again and lists the hidden ones. Each run_ function
 * parses its options, answers --help, checks which arguments go together and then calls the
 * matching command through run_command. run_hide and run_show turn file operands into normalised
 * absolute paths, and run_hide can instead take its paths from a fresh scan. Wrong usage gives
 * status 2, and a failed scan or listing gives 1.
 */
#include <iostream>

#include <fmt/core.h>

#include "app/cli/cli_arguments.h"
#include "app/cli/cli_help.h"
#include "app/cli/cli_operations.h"
#include "app/cli/cli_output.h"
#include "app/cli/cli_scan.h"
#include "app/cli/option_parser.h"
#include "app/commands/commands.h"
#include "core/text.h"

namespace kernwell {
namespace {

namespace fs = std::filesystem;

// A file named as fontconfig names it: absolute, without "." or ".." steps.
std::string font_path(const std::string& operand) {
    // Works on the text alone: from /srv, "fonts/../a.ttf" becomes /srv/a.ttf. The file need not
    // exist, and links are not followed.
    return path_text(fs::path(absolute_text(operand)).lexically_normal());
}

// The fonts of a fresh scan whose primary language (the writing system of the language breakdown) or
// canonical family is name, letter case aside.
std::expected<std::vector<std::string>, std::string> scanned_fonts_of(
    const std::optional<std::string>& folder, bool by_script, const std::string& name) {
    // Runs a full scan, with a progress bar when standard error is a terminal.
    auto report = scan_with_progress(folder);
    if (!report) return std::unexpected(report.error());
    // Lowered once, outside the loop; both sides of the comparison go through unicode_lower, so
    // "LATIN" matches "Latin".
    const std::string wanted = unicode_lower(name);
    std::vector<std::string> paths;
    for (const auto& font : report->fonts)
        if (unicode_lower(by_script ? font.primary_language : font.canonical_family) == wanted)
            paths.push_back(font.path);
    // No match is an error, so a mistyped name does not pass for a success that hid nothing.
    if (paths.empty())
        return std::unexpected(
            fmt::format("No scanned font has the {} {}.", by_script ? "script" : "family", name));
    return paths;
}

int show_help(const std::string& command) {
    std::cout << command_help(command);
    return 0;
}

}  // namespace

// Checks all arguments before any scan starts, so wrong usage is reported at once. A --dry-run
// with --script or --family still scans, because the paths have to be found first.
int run_hide(const std::vector<std::string>& args) {
    auto options =
        parse_options(args, 1, {{"--dry-run", "--json", "--help"}, {"--script", "--family", "--in"}});
    if (!options) return usage_error("hide", options.error());
    if (options->has("--help")) return show_help("hide");
    const auto* script = options->value("--script");
    const auto* family = options->value("--family");
    // Adds three yes-or-no values: 0 means no fonts were named and 2 or 3 means the ways were
    // mixed. Both are refused, so the code below can rely on exactly one.
    const int ways = !options->operands.empty() + (script != nullptr) + (family != nullptr);
    if (ways != 1)
        return usage_error("hide", "give font files, --script NAME or --family NAME (one of them)");
    if (options->value("--in") && ways == 1 && !options->operands.empty())
        return usage_error("hide", "--in goes with --script or --family");
    std::vector<std::string> paths;
    if (!options->operands.empty()) {
        for (const auto& operand : options->operands) paths.push_back(font_path(operand));
    } else {
        // Stays empty without --in, which makes the scan cover the system folders.
        std::optional<std::string> folder;
        if (const auto* in = options->value("--in")) folder = absolute_text(*in);
        // Since no files were given, exactly one of script and family is set, so the pointer read
        // here is not null.
        auto picked = scanned_fonts_of(folder, script != nullptr, script ? *script : *family);
        if (!picked) {
            std::cerr << picked.error() << '\n';
            return 1;
        }
        paths = std::move(*picked);
    }
    const Json call{{"paths", paths}, {"dryRun", options->has("--dry-run")}};
    return print_result(run_command("cmd_hide_fonts", call), options->has("--json"));
}

// Takes files or --all; the paths of a file must be normalised the same way as in run_hide to name
// the same font.
int run_show(const std::vector<std::string>& args) {
    auto options = parse_options(args, 1, {{"--all", "--dry-run", "--json", "--help"}, {}});
    if (!options) return usage_error("show", options.error());
    if (options->has("--help")) return show_help("show");
    const bool all = options->has("--all");
    // True when both or neither are given: with --all and files both sides are true, with nothing
    // both are false.
    if (all == !options->operands.empty())
        return usage_error("show", "give either hidden font files or --all");
    std::vector<std::string> paths;
    for (const auto& operand : options->operands) paths.push_back(font_path(operand));
    // With --all the paths array is empty and the all key alone makes the choice.
    Json call{{"paths", paths}, {"all", all}, {"dryRun", options->has("--dry-run")}};
    return print_result(run_command("cmd_show_fonts", call), options->has("--json"));
}

int run_hidden(const std::vector<std::string>& args) {
    auto options = parse_options(args, 1, {{"--json", "--help"}, {}});
    if (!options) return usage_error("hidden", options.error());
    if (options->has("--help")) return show_help("hidden");
    if (!options->operands.empty())
        return usage_error("hidden", fmt::format("unexpected argument: {}", options->operands.front()));
    // Called without a progress bar or print_result, because the plain form needs the answer's
    // JSON to build its own listing.
    const CommandAnswer answer = run_command("cmd_list_hidden", Json::object());
    if (!answer.ok) {
        std::cerr << answer.text << '\n';
        return 1;
    }
    if (options->has("--json")) {
        // The command's text is passed on unchanged, so this equals what invoke prints for the
        // same command.
        std::cout << answer.text << '\n';
        return 0;
    }
    // Relies on a successful answer being a JSON object with both keys; listed is const, so
    // looking up a key does not create it.
    const Json listed = Json::parse(answer.text);
    const auto& files = listed["files"];
    if (files.empty()) {
        fmt::print("No fonts are hidden ({}).\n", listed["rules_file"].get<std::string>());
        return 0;
    }
    fmt::print("{} fonts hidden from applications by {}:\n", files.size(),
               listed["rules_file"].get<std::string>());
    for (const auto& file : files) fmt::print("  {}\n", file.get<std::string>());
    return 0;
}

}  // namespace kernwell

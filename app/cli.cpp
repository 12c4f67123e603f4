/*
 * Serves scan and invoke on the command line, besides the help and version texts. run_command_line
 * picks the branch from the first argument and passes the whole list on, command name included, so
 * the handlers read their own arguments from index 1. Results go to standard output; errors and
 * the progress bar go to standard error, so a redirected report stays free of them. The exit
 * status is 0 for done, 1 for a failed scan or command and 2 for wrong usage.
 */
#include "app/cli.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <thread>

#include <fmt/core.h>

#include "app/commands.h"
#include "scanner/scan.h"

namespace kernwell {
namespace {

// KERNWELL_VERSION must be a string literal, because the preprocessed neighbours are joined into
// one literal. The raw part ends at the first closing parenthesis followed directly by a double
// quote, so the text must not contain that pair.
constexpr const char* usage = "Kernwell " KERNWELL_VERSION R"( — Free System Font Rescue, Deduplicator, Corruption Checker & Language Sorter by Brisvane

Usage:
  kernwell                        open the window
  kernwell scan [DIR] [--json]    scan the system font folders, or DIR, and print a summary (or the report as JSON)
  kernwell invoke NAME [ARGS]     run one command as the window would; ARGS is a JSON object (default {})
  kernwell --automation           open the window with WebDriver automation allowed (window tests)
  kernwell --help | --version
)";

// Returns the status so that callers can print the message and leave in one statement.
int fail_usage(const std::string& message) {
    std::cerr << "kernwell: " << message << "\nRun 'kernwell --help' for usage.\n";
    return 2;
}

// args[0] is the word invoke itself, so two entries mean a bare command name and three mean a name
// with its JSON. Without JSON the command gets an empty object, never null.
int invoke(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3) return fail_usage("invoke takes a command name and at most one JSON object");
    Json arguments = Json::object();
    if (args.size() == 3) {
        // The last argument turns exceptions off: malformed text gives a discarded value instead.
        // Valid JSON of another kind, such as [1,2], parses but is turned down by the object test.
        arguments = Json::parse(args[2], nullptr, false);
        if (arguments.is_discarded() || !arguments.is_object())
            return fail_usage(fmt::format("the arguments must be one JSON object, not: {}", args[2]));
    }
    const CommandAnswer answer = run_command(args[1], arguments);
    if (!answer.ok) {
        std::cerr << answer.text << '\n';
        return 1;
    }
    std::cout << answer.text << '\n';
    return 0;
}

// Redraws one terminal line: the carriage return goes back to its start and no newline follows. A
// total of 0 means the number of files is not known yet, and leaving early also keeps the division
// below from dividing by zero.
void draw_progress(const ScanProgress& progress) {
    const std::size_t total = progress.total.load();
    if (total == 0) {
        std::fputs("\rLooking for font files…", stderr);
        return;
    }
    // The two counters are read one after the other while the scan runs, so done is capped at
    // total; the bar can then never grow past its width.
    const std::size_t done = std::min(progress.done.load(), total);
    constexpr std::size_t width = 32;
    // Multiplying before dividing keeps the integer result useful: 50 of 200 files gives 50 * 32 /
    // 200 = 8 marks, and the resize below adds 24 dashes. Dividing first would give 0 until the
    // last file.
    const std::size_t filled = done * width / total;
    std::string bar(filled, '#');
    bar.resize(width, '-');
    std::fprintf(stderr, "\rScanning [%s] %zu/%zu   ", bar.c_str(), done, total);
}

// Runs the scan on the calling thread while a second thread repaints the bar about every 100 ms.
// When standard error is not a terminal no thread is started and the scan runs without counters.
std::expected<ScanReport, std::string> scan_with_progress(const std::optional<std::string>& dir) {
    if (!::isatty(STDERR_FILENO)) return scan_fonts(dir);
    ScanProgress progress;
    // Shared by both threads, hence atomic; it and progress must outlive the painter, which holds
    // references to them until the join.
    std::atomic<bool> finished{false};
    std::thread painter([&] {
        while (!finished.load()) {
            draw_progress(progress);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    auto report = scan_fonts(dir, &progress);
    // Must be set before the join, or the painter would loop on and the join would never return.
    // The wait lasts at most about one sleep of the painter.
    finished.store(true);
    painter.join();
    // Drawn once more after the join, so the line shows the final counts and no other thread
    // writes to it. The newline then moves later output off the bar.
    draw_progress(progress);
    std::fputs("\n", stderr);
    return report;
}

// Prints the counts in full and leaves out the heading of a section that has no entries.
void print_summary(const ScanReport& r) {
    fmt::print("Kernwell scan ({})\n", r.scope);
    for (const auto& dir : r.scanned_dirs) fmt::print("  folder: {}\n", dir);
    fmt::print("\n{} fonts in {} ms\n", r.total_fonts, r.duration_ms);
    fmt::print("  protected:        {}\n", r.protected_count);
    fmt::print("  unused bloat:     {}\n", r.extractable_count);
    fmt::print("  duplicate groups: {} ({} surplus copies)\n", r.duplicate_groups_count, r.duplicate_extra_count);
    fmt::print("  corrupted:        {}\n", r.corrupted_count);
    if (!r.duplicate_groups.empty()) {
        fmt::print("\nDuplicate groups\n");
        for (const auto& g : r.duplicate_groups) {
            fmt::print("  {}: {} [{}]\n", g.group_id, g.display_name, g.reason);
            // The item whose path equals the group's master_path is marked keep; the others get
            // four spaces, so the paths line up.
            for (const auto& item : g.items)
                fmt::print("    {} {}\n", item.path == g.master_path ? "keep" : "    ", item.path);
        }
    }
    if (!r.corrupted_fonts.empty()) {
        fmt::print("\nCorrupted files\n");
        for (const auto& f : r.corrupted_fonts) fmt::print("  {}: {}\n", f.path, f.corruption_reason.value_or(""));
    }
    // An upper limit, not a fixed count: the loops stop at the smaller of this and the list size,
    // so a list of 3 prints 3 rows. Rows appear in the order the report holds them.
    const std::size_t top = 10;
    if (!r.language_breakdown.empty()) {
        fmt::print("\nTop languages\n");
        for (std::size_t i = 0; i < std::min(top, r.language_breakdown.size()); ++i)
            fmt::print("  {:>6}  {}\n", r.language_breakdown[i].count, r.language_breakdown[i].language);
    }
    if (!r.family_breakdown.empty()) {
        fmt::print("\nTop families\n");
        for (std::size_t i = 0; i < std::min(top, r.family_breakdown.size()); ++i)
            fmt::print("  {:>6}  {}\n", r.family_breakdown[i].count, r.family_breakdown[i].family);
    }
}

// Accepts DIR and --json in either order; a repeated --json changes nothing.
int scan(const std::vector<std::string>& args) {
    std::optional<std::string> dir;
    bool json = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (!dir && (args[i].empty() || args[i][0] != '-')) {
            // One folder is accepted. A second one, or an unknown word starting with a dash, falls
            // through to the usage error. The empty test comes before the look at the first
            // character; an empty argument is taken here and refused as blank below.
            dir = args[i];
        } else {
            return fail_usage(fmt::format("unexpected argument for scan: {}", args[i]));
        }
    }
    // A missing folder means the system font folders, so a blank one is refused rather than
    // treated like a missing one.
    if (dir && dir->find_first_not_of(" \t\r\n") == std::string::npos)
        return fail_usage("the folder to scan is blank");
    // With --json no bar is drawn, even on a terminal.
    const auto report = json ? scan_fonts(dir) : scan_with_progress(dir);
    if (!report) {
        std::cerr << report.error() << '\n';
        return 1;
    }
    if (json) {
        std::cout << encode(*report) << '\n';
    } else {
        print_summary(*report);
    }
    return 0;
}

}  // namespace

// Automation counts only when it stands alone: "--automation scan" does not open the window, and
// run_command_line would answer it as an unknown command.
bool opens_window(const std::vector<std::string>& args) {
    return args.empty() || (args.size() == 1 && args[0] == "--automation");
}

// Arguments after a help or version word are ignored. The empty check must come before args[0] is
// read.
int run_command_line(const std::vector<std::string>& args) {
    if (args.empty()) return fail_usage("no command given");
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        std::cout << usage;
        return 0;
    }
    if (first == "--version") {
        std::cout << "kernwell " << KERNWELL_VERSION << '\n';
        return 0;
    }
    if (first == "invoke") return invoke(args);
    if (first == "scan") return scan(args);
    return fail_usage(fmt::format("unknown command: {}", first));
}

}  // namespace kernwell

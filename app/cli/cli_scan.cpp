/*
 * Runs a font scan for the command line and either prints the report or reduces it to a list of
 * paths. Both routes go through scan_with_progress, where the scan updates one progress record
 * while the bar reads it. run_scan checks its arguments, asks for the fontconfig view, scans, and
 * marks the report before printing, because both output forms are written from the marked report.
 * Scan errors travel as text in std::expected until a caller prints them.
 */
#include "app/cli/cli_scan.h"

#include <algorithm>
#include <iostream>

#include <fmt/core.h>

#include "app/cli/cli_help.h"
#include "app/cli/cli_progress.h"
#include "app/cli/review_notes.h"
#include "app/commands/app_visibility.h"
#include "core/json_form.h"
#include "scanner/scan.h"

namespace kernwell {
namespace {

// Exit code 2 stands for a mistake in the arguments; a scan that fails gives 1.
int scan_usage_error(const std::string& message) {
    std::cerr << "kernwell scan: " << message << "\nRun 'kernwell scan --help' for usage.\n";
    return 2;
}

void print_summary(const ScanReport& r) {
    fmt::print("Kernwell scan ({})\n", r.scope);
    for (const auto& dir : r.scanned_dirs) fmt::print("  folder: {}\n", dir);
    fmt::print("\n{} fonts in {} ms\n", r.total_fonts, r.duration_ms);
    fmt::print("  protected:        {}\n", r.protected_count);
    fmt::print("  unused bloat:     {}\n", r.extractable_count);
    fmt::print("  duplicate groups: {} ({} surplus copies)\n", r.duplicate_groups_count,
               r.duplicate_extra_count);
    // Damaged files are counted by their label and the rest are taken as unusable: 5 corrupted
    // files with 2 labelled "Damaged" print "(3 unusable, 2 damaged)". The subtraction is
    // unsigned, so corrupted_count must not be smaller than the number counted here.
    std::size_t damaged = 0;
    for (const auto& f : r.corrupted_fonts) damaged += grade_label(f) == "Damaged" ? 1 : 0;
    fmt::print("  corrupted:        {}{}\n", r.corrupted_count,
               r.corrupted_count == 0
                   ? ""
                   : fmt::format(" ({} unusable, {} damaged)", r.corrupted_count - damaged, damaged));
    fmt::print("  hidden from apps: {}\n", r.hidden_count);
    if (r.fontconfig_only_count > 0) {
        fmt::print(
            "\nfontconfig offers {} more files that the scan does not inspect (Type 1, bitmap formats, "
            "links)\n",
            r.fontconfig_only_count);
        for (std::size_t i = 0; i < std::min<std::size_t>(10, r.fontconfig_only_folders.size()); ++i)
            fmt::print("  {:>6}  {}\n", r.fontconfig_only_folders[i].count,
                       r.fontconfig_only_folders[i].folder);
    }
    if (!r.duplicate_groups.empty()) {
        fmt::print("\nDuplicate groups\n");
        for (const auto& g : r.duplicate_groups) {
            fmt::print("  {}: {} [{}]\n", g.group_id, g.display_name, g.reason);
            for (const auto& item : g.items) {
                // The two marks are independent: "keep" goes to the group's master, the closing
                // remark to the served path, and these can be different files.
                fmt::print("    {} {}{}{}{}\n", item.path == g.master_path ? "keep" : "    ", item.path,
                           item.hidden_from_apps ? " (hidden from applications)" : "",
                           item.same_file_as ? fmt::format(" (same file as {})", *item.same_file_as) : "",
                           item.path == g.served_path ? "  (what applications get)" : "");
            }
        }
    }
    if (!r.corrupted_fonts.empty()) {
        fmt::print("\nCorrupted files\n");
        for (const auto& f : r.corrupted_fonts) {
            fmt::print("  {}: {}: {}\n", f.path, grade_label(f), f.corruption_reason.value_or(""));
            if (f.intact_copy) fmt::print("      intact copy: {}\n", *f.intact_copy);
        }
    }
    // Nothing is sorted here, so "top" holds only if the report's lists already come with the
    // largest counts first.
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

// The command ends once the report is written. Its records are left for the process's exit to take back
// all at once: freeing them one text at a time would keep a scan of 150,000 fonts running a tenth of a second
// longer. The pointer keeps them reachable, so leak checkers do not count them.
void keep_until_exit(ScanReport report) {
    // A second call frees the report kept before it, so at most one is held; deleting the initial
    // null does nothing.
    static ScanReport* kept = nullptr;
    delete kept;
    kept = new ScanReport(std::move(report));
}

}  // namespace

std::expected<ScanReport, std::string> scan_with_progress(const std::optional<std::string>& folder) {
    // Declared before the bar, whose painter thread reads it by reference. Locals are destroyed in
    // reverse order, so even when an exception leaves this function the painter is joined before
    // the record goes away.
    ScanProgress progress;
    ProgressBar bar([&progress] {
        // The total is unknown during the walk, and a total of 0 makes the bar show only its label
        // with the running count.
        if (progress.phase.load() == ScanPhase::Walking)
            return ProgressReading{fmt::format("Looking for font files ({} found)", progress.found.load()), 0,
                                   0};
        return ProgressReading{"Scanning", progress.done.load(), progress.total.load()};
    });
    auto report = scan_fonts(folder, &progress);
    bar.finish();
    return report;
}

std::vector<std::string> pick_paths(const ScanReport& report, ScanPick pick) {
    std::vector<std::string> paths;
    switch (pick) {
        case ScanPick::Unused:
            for (const auto& f : report.fonts)
                if (!f.is_protected && !f.corrupted) paths.push_back(f.path);
            break;
        // In a group with master A, protected B and plain C, only C is picked.
        case ScanPick::SurplusDuplicates:
            for (const auto& g : report.duplicate_groups)
                for (const auto& item : g.items)
                    if (item.path != g.master_path && !item.is_protected) paths.push_back(item.path);
            break;
        case ScanPick::Corrupted:
            for (const auto& f : report.corrupted_fonts)
                if (!f.is_protected) paths.push_back(f.path);
            break;
    }
    return paths;
}

std::expected<std::vector<std::string>, std::string> scan_and_pick(const std::optional<std::string>& folder,
                                                                   ScanPick pick) {
    auto report = scan_with_progress(folder);
    // An error means the scan failed; an empty list means it worked and nothing matched.
    if (!report) return std::unexpected(report.error());
    return pick_paths(*report, pick);
}

int run_scan(const std::vector<std::string>& args) {
    std::optional<std::string> dir;
    bool json = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::cout << command_help("scan");
            return 0;
        } else if (args[i] == "--json") {
            json = true;
        } else if (!dir && (args[i].empty() || args[i][0] != '-')) {
            // An empty argument is let through as the folder so that the blank check below can
            // answer it. A second folder or an unknown option ends in the usage error.
            dir = args[i];
        } else {
            return scan_usage_error(fmt::format("unexpected argument for scan: {}", args[i]));
        }
    }
    // The invoke command takes a blank folder as the system folders. Here it is refused, so a
    // quoted shell variable that is unset does not start a scan of the whole system.
    if (dir && dir->find_first_not_of(" \t\r\n") == std::string::npos)
        return scan_usage_error("the folder to scan is blank");
    auto view = load_fontconfig_view_meanwhile();
    auto report = scan_with_progress(dir);
    if (!report) {
        std::cerr << report.error() << '\n';
        return 1;
    }
    mark_app_visibility(*report, view.get());
    if (json) {
        // Pieces are written as they are encoded, without first joining the whole report into one
        // string here.
        encode_to(*report, [](std::string_view piece) {
            std::cout.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        });
        std::cout << '\n';
    } else {
        print_summary(*report);
    }
    // The report is moved from, so nothing after this may read it.
    keep_until_exit(std::move(*report));
    return 0;
}

}  // namespace kernwell

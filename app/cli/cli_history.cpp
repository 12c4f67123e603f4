/*
 * Lists the rollback snapshots straight from the snapshot store, without going through
 * run_command. Each file is read in turn and either printed at once or collected for one JSON
 * array. Messages about unreadable snapshots and unfinished records go to standard error, so the
 * list itself stays parseable.
 */
#include <filesystem>
#include <iostream>

#include <fmt/core.h>

#include "app/cli/cli_help.h"
#include "app/cli/cli_operations.h"
#include "app/cli/option_parser.h"
#include "core/json_form.h"
#include "core/locations.h"
#include "operations/snapshot_store.h"

namespace kernwell {

int run_history(const std::vector<std::string>& args) {
    auto options = parse_options(args, 1, {{"--json", "--help"}, {}});
    // options is tested before its operands, since a failed parse has none to read.
    if (!options || !options->operands.empty()) {
        std::cerr << "kernwell history: "
                  << (options ? fmt::format("unexpected argument: {}", options->operands.front())
                              : options.error())
                  << "\nRun 'kernwell history --help' for usage.\n";
        return 2;
    }
    if (options->has("--help")) {
        std::cout << command_help("history");
        return 0;
    }
    Json list = Json::array();
    int status = 0;
    const auto folders = snapshot_dirs();
    const auto files = snapshots_newest_first(folders);
    for (const auto& file : files) {
        const auto snapshot = read_snapshot(file);
        if (!snapshot) {
            std::cerr << fmt::format("kernwell history: {} cannot be read: {}\n", file.filename().native(),
                                     snapshot.error().message);
            // One unreadable snapshot does not end the listing: the rest is still shown, and the
            // status 1 remembers the failure.
            status = 1;
            continue;
        }
        if (options->has("--json")) {
            list.push_back(to_json(*snapshot));
            continue;
        }
        fmt::print("{}  {}  {}  {} file{}\n", snapshot->id, snapshot->created_at, snapshot->action_label,
                   snapshot->entries.size(), snapshot->entries.size() == 1 ? "" : "s");
    }
    // files also counts unreadable ones. With no files at all, the plain form tells of unfinished
    // records in its closing line instead.
    if (!files.empty())
        for (const auto& journal : unsealed_journals(folders))
            std::cerr << fmt::format(
                "kernwell history: the record {} has not become a snapshot yet (its operation is still "
                "running, or its folder is full or read-only)\n",
                journal.native());
    // Printed even when nothing was collected, so the reader of --json gets an empty array rather
    // than no output.
    if (options->has("--json"))
        std::cout << compact_json(list) << '\n';
    else if (files.empty())
        std::cout << unsealed_journal_text(folders).value_or("No rollback snapshots.") << '\n';
    return status;
}

}  // namespace kernwell

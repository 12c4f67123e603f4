/*
 * Prints the stored rollback snapshots, newest first, as text lines or as one JSON array.
 * run_history checks its options, lists the candidate files with snapshot_files and reads them one
 * by one, so an unreadable snapshot costs only its own entry. Listings go to standard output and
 * complaints to standard error; the exit status is 0, 1 when a snapshot could not be read, or 2
 * for wrong usage.
 */
#include <algorithm>
#include <filesystem>
#include <iostream>

#include <fmt/core.h>

#include "app/cli_help.h"
#include "app/cli_operations.h"
#include "app/option_parser.h"
#include "core/file_status.h"
#include "core/json_form.h"
#include "core/locations.h"
#include "operations/snapshot_store.h"

namespace kernwell {
namespace {

namespace fs = std::filesystem;

// The snapshot files of the folder, newest first: the byte order of names that undo follows, reversed.
std::vector<fs::path> snapshot_files(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    // A missing folder sets error at once and gives an empty list; a failure midway ends the loop
    // and keeps the files found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        const auto status = link_status(path);
        if (path.extension() != ".json" || !status || !S_ISREG(status->st_mode)) continue;
        files.push_back(path);
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().native() > b.filename().native();
    });
    return files;
}

}  // namespace

int run_history(const std::vector<std::string>& args) {
    auto options = parse_options(args, 1, {{"--json", "--help"}, {}});
    // The order of the two tests matters: after a failed parse there are no operands to look at.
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
    const auto files = snapshot_files(snapshot_dir());
    for (const auto& file : files) {
        const auto snapshot = read_snapshot(file);
        if (!snapshot) {
            std::cerr << fmt::format("kernwell history: {} cannot be read: {}\n", file.filename().native(),
                                     snapshot.error().message);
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
    // Text mode never fills list, so an empty list does not prove that there are no snapshots; the
    // folder is asked before saying so. JSON mode prints an empty array instead.
    if (options->has("--json"))
        std::cout << compact_json(list) << '\n';
    else if (list.empty() && status == 0 && snapshot_files(snapshot_dir()).empty())
        std::cout << "No rollback snapshots.\n";
    return status;
}

}  // namespace kernwell

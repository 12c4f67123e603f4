/*
 * Sorts font files into folders under a destination, by copy or by move, as one recorded run that
 * ends in a snapshot. sort_fonts settles the arguments, starts the run, makes the destination and
 * gathers the files, then passes them one at a time to sort_one. That opens each file through the
 * run, derives a folder from its record and lets the run place it. The run and one Tally are
 * shared by all files, and the Tally becomes the outcome at the end.
 */
#include "operations/sort.h"

#include <fmt/core.h>

#include "core/clock.h"
#include "core/file_status.h"
#include "core/os_error.h"
#include "core/text.h"
#include "operations/destination.h"
#include "operations/mode_words.h"
#include "operations/protection_guard.h"
#include "operations/recorded_run.h"
#include "operations/tally.h"
#include "scanner/font_walk.h"

namespace kernwell {
namespace {

constexpr std::size_t kNoteCap = 8;

// Every file is listed before the first transfer, so a destination inside the source is not sorted again.
std::expected<std::vector<std::string>, std::string> gather(const std::vector<std::string>& paths,
                                                            const std::optional<std::string>& source_folder) {
    std::vector<std::string> files;
    // A folder of blanks counts as none given, and the listed paths are used. A folder that is
    // given wins, and the paths are then ignored.
    const std::string folder = source_folder ? trim_white_space(*source_folder) : std::string();
    if (!folder.empty()) {
        if (!is_folder(folder))
            return std::unexpected(fmt::format("Source folder does not exist: {}", *source_folder));
        walk_font_files(folder, [&](std::filesystem::path found) { files.push_back(found.native()); });
    } else {
        // Paths that are not regular files are dropped here, so they appear in no count; only a
        // list left empty is an error.
        for (const auto& path : paths)
            if (is_regular_file(path)) files.push_back(path);
    }
    if (files.empty()) return std::unexpected(std::string("No valid font files found to sort."));
    return files;
}

void sort_one(const std::string& file, const std::string& organisation, bool move, RecordedRun& run,
              Tally& tally) {
    auto source = run.open(file, tally);
    if (!source) return;
    // This comes before the language and family of the record are used to choose a folder.
    if (source->record.corrupted) return tally.failed();
    // Only a move takes the source away, so a copy of a protected font goes ahead.
    if (move && RecordedRun::must_stay(*source, file)) return tally.skipped_protected();
    // Worked out before the source is moved into place(). The empty first argument leaves the
    // destination out, since the run received it at its start.
    const auto relative = destination_folder("", organisation, source->record.primary_language,
                                             source->record.canonical_family);
    run.place(std::move(*source), relative, file, tally);
}

}  // namespace

OperationOutcome sort_fonts(const std::vector<std::string>& paths,
                            const std::optional<std::string>& source_folder,
                            const std::string& destination_dir, const std::string& mode,
                            const std::string& organize_by, OperationProgress* progress) {
    const bool move = is_move_mode(mode);
    std::string organisation = trim_white_space(organize_by);
    if (organisation.empty()) organisation = "language";
    const std::string destination = trim_white_space(destination_dir);
    // An empty folder would silently mean the process's working folder.
    if (destination.empty()) return std::unexpected(std::string("No destination folder given for sorting."));
    // Refused before the run starts or a folder is created, so a protected destination is left as
    // it was.
    if (auto refused = protected_folder_refusal(destination)) return std::unexpected(*refused);
    const std::string suffix = fmt::format("_sort_{}", folder_name_for(organisation));
    // The label is given in two halves because the count is known only at the end: one font sorted
    // by language gives "Sorted 1 fonts (language)".
    auto run = RecordedRun::start({{fmt::format("snap_{}{}", local_stamp_now(), suffix), "Sorted ",
                                    fmt::format(" fonts ({})", organisation), destination},
                                   destination,
                                   move,
                                   progress});
    if (!run) return std::unexpected(run.error());
    std::error_code error;
    std::filesystem::create_directories(destination, error);
    if (error)
        return std::unexpected(fmt::format("Cannot create destination directory: {}", os_error_text(error)));
    auto files = gather(paths, source_folder);
    if (!files) return std::unexpected(files.error());

    Tally tally(kNoteCap);
    ProgressSteps steps(progress, files->size());
    for (const auto& file : *files) {
        // Checked between files, so a file once begun is carried through. The loop also ends when
        // the run no longer records, since later transfers would be missing from the snapshot.
        if (steps.stop_requested() || !run->recording()) break;
        sort_one(file, organisation, move, *run, tally);
        steps.step();
    }
    // The stamp is taken afresh, so the final identifier can carry a later time than the one the
    // run started with.
    auto snapshot_id = run->finish(fmt::format("snap_{}{}", local_stamp_now(), suffix), tally);
    // Added only for a requested stop that left files over, and before tally.finish() builds the
    // outcome.
    if (steps.done() < files->size() && run->recording()) tally.add_note(steps.stopped_note());
    return tally.finish(move ? "sort_move" : "sort_copy", destination, std::move(snapshot_id));
}

}  // namespace kernwell

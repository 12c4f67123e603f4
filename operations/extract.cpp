/*
 * Moves or copies a list of fonts into a chosen folder and records each step so that it can be
 * undone. The entry point refuses bad requests first, then starts the recorded run, creates the
 * output folder and hands the fonts over one by one. A single tally travels through the whole run
 * and collects counts and notes, from which the result is built at the end. One font's failure
 * doesn't stop the others; a stop request or a record that can't be continued does.
 */
#include "operations/extract.h"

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

namespace kernwell {
namespace {

constexpr std::size_t kNoteCap = 8;

#ifdef __APPLE__
constexpr const char* kFallbackNote =
    "{} system-folder fonts were safely COPIED to your Glyphdock folder (Windows requires running Kernwell "
    "as "
    "Administrator to remove files inside C:\\Windows\\Fonts).";
#else
constexpr const char* kFallbackNote =
    "{} system-folder fonts were safely COPIED to your Glyphdock folder (the permissions of their folder do "
    "not "
    "let Kernwell remove files from it).";
#endif

void extract_one(const std::string& path, const std::string& organize_by, RecordedRun& run, Tally& tally) {
    // A missing path counts as failed without a note, which is also what happens when a moved font
    // is listed a second time.
    if (!path_exists(path)) return tally.failed();
    auto source = run.open(path, tally);
    if (!source) return;
    if (RecordedRun::must_stay(*source, path)) return tally.skipped_protected();
    // An empty base makes the path relative: "language_family" gives "Arabic/Cairo" for example,
    // and "flat" gives an empty path. It must be worked out before the source is moved from below.
    const auto relative =
        destination_folder("", organize_by, source->record.primary_language, source->record.canonical_family);
    run.place(std::move(*source), relative, path, tally);
}

}  // namespace

OperationOutcome extract_unused_fonts(const std::vector<std::string>& paths,
                                      const std::string& destination_dir, const std::string& mode,
                                      const std::string& organize_by, OperationProgress* progress) {
    if (paths.empty()) return std::unexpected(std::string("No fonts selected for extraction."));
    const bool move = is_move_mode(mode);
    const std::string destination = trim_white_space(destination_dir);
    // An empty folder would silently mean the process's working folder.
    if (destination.empty())
        return std::unexpected(std::string("No destination folder given for extraction."));
    // Tested on the trimmed path and before the run starts, so a refused folder leaves neither a
    // record nor a directory.
    if (auto refused = protected_folder_refusal(destination)) return std::unexpected(*refused);
    // The record comes before the output folder: if undo can't be guaranteed, not even an empty
    // folder is left behind.
    auto run = RecordedRun::start(
        {{fmt::format("snap_{}_extract", local_stamp_now()), "Extract ", " fonts to Glyphdock", destination},
         destination,
         move,
         progress});
    if (!run) return std::unexpected(run.error());
    std::error_code error;
    std::filesystem::create_directories(destination, error);
    if (error) return std::unexpected(fmt::format("Failed creating output folder: {}", os_error_text(error)));

    Tally tally(kNoteCap);
    ProgressSteps steps(progress, paths.size());
    for (const auto& path : paths) {
        if (steps.stop_requested() || !run->recording()) break;
        extract_one(path, organize_by, *run, tally);
        steps.step();
    }
    // The tally is passed in here as well, so the fallback count is read only after the run has
    // finished.
    auto snapshot_id = run->finish(fmt::format("snap_{}_extract", local_stamp_now()), tally);
    if (const auto fallbacks = tally.permission_fallbacks(); fallbacks > 0)
        tally.add_note(fmt::format(fmt::runtime(kFallbackNote), fallbacks));
    // Added only for a stop on request; when the recording broke off, that is not what ended the
    // run.
    if (steps.done() < paths.size() && run->recording()) tally.add_note(steps.stopped_note());
    return tally.finish(move ? "extract_move" : "extract_copy", destination, std::move(snapshot_id));
}

}  // namespace kernwell

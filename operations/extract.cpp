#include "operations/extract.h"

#include <sys/stat.h>

#include <fmt/core.h>

#include "core/clock.h"
#include "core/file_status.h"
#include "core/text.h"
#include "operations/destination.h"
#include "operations/mode_words.h"
#include "operations/protection_guard.h"
#include "operations/snapshot_store.h"
#include "operations/tally.h"
#include "operations/transfer.h"
#include "scanner/inspect.h"

namespace kernwell {
namespace {

constexpr std::size_t kNoteCap = 8;

void extract_one(const std::string& path, const std::string& destination, const std::string& organize_by,
                 bool move, Tally& tally) {
    if (!path_exists(path)) return tally.failed();
    const FontRecord record = inspect_font(path);
    if (must_stay_in_place(record, path)) return tally.skipped_protected();
    const auto folder =
        destination_folder(destination, organize_by, record.primary_language, record.canonical_family);
    tally.transfer_outcome(path, transfer_file(path, folder, move));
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
    std::error_code error;
    std::filesystem::create_directories(destination, error);
    if (error) return std::unexpected(fmt::format("Failed creating output folder: {}", error.message()));

    Tally tally(kNoteCap);
    ProgressSteps steps(progress, paths.size());
    for (const auto& path : paths) {
        if (steps.stop_requested()) break;
        extract_one(path, destination, organize_by, move, tally);
        steps.step();
    }
    if (const auto fallbacks = tally.result().copied_fallback_count; fallbacks > 0)
        tally.add_note(
            fmt::format("{} system-folder fonts were safely COPIED to your Glyphdock folder (Windows "
                        "requires running Kernwell as "
                        "Administrator to remove files inside C:\\Windows\\Fonts).",
                        fallbacks));
    if (steps.done() < paths.size()) tally.add_note(steps.stopped_note());
    auto snapshot_id =
        record_snapshot(fmt::format("snap_{}_extract", local_stamp_now()),
                        fmt::format("Extract {} fonts to Glyphdock", tally.result().processed_count),
                        destination, tally.entries());
    return tally.finish(move ? "extract_move" : "extract_copy", destination, std::move(snapshot_id));
}

}  // namespace kernwell

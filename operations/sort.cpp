#include "operations/sort.h"

#include <sys/stat.h>

#include <fmt/core.h>

#include "core/clock.h"
#include "core/text.h"
#include "operations/destination.h"
#include "operations/mode_words.h"
#include "operations/protection_guard.h"
#include "operations/snapshot_store.h"
#include "operations/tally.h"
#include "operations/transfer.h"
#include "scanner/inspect.h"
#include "scanner/walk.h"

namespace kernwell {
namespace {

constexpr std::size_t kNoteCap = 8;

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every file is listed before the first transfer, so a destination inside the source is not sorted again.
std::expected<std::vector<std::string>, std::string> gather(const std::vector<std::string>& paths,
                                                            const std::optional<std::string>& source_folder) {
    std::vector<std::string> files;
    const std::string folder = source_folder ? trim_white_space(*source_folder) : std::string();
    if (!folder.empty()) {
        if (!is_folder(folder))
            return std::unexpected(fmt::format("Source folder does not exist: {}", *source_folder));
        walk_font_files(folder, [&](std::filesystem::path found) { files.push_back(found.native()); });
    } else {
        for (const auto& path : paths)
            if (is_regular_file(path)) files.push_back(path);
    }
    if (files.empty()) return std::unexpected(std::string("No valid font files found to sort."));
    return files;
}

void sort_one(const std::string& file, const std::string& destination, const std::string& organisation,
              bool move, Tally& tally) {
    const FontRecord record = inspect_font(file);
    if (record.corrupted) return tally.failed();
    if (move && must_stay_in_place(record, file)) return tally.skipped_protected();
    const auto folder =
        destination_folder(destination, organisation, record.primary_language, record.canonical_family);
    tally.transfer_outcome(path_text(file), transfer_file(file, folder, move));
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
    std::error_code error;
    std::filesystem::create_directories(destination, error);
    if (error)
        return std::unexpected(fmt::format("Cannot create destination directory: {}", error.message()));
    auto files = gather(paths, source_folder);
    if (!files) return std::unexpected(files.error());

    Tally tally(kNoteCap);
    ProgressSteps steps(progress, files->size());
    for (const auto& file : *files) {
        if (steps.stop_requested()) break;
        sort_one(file, destination, organisation, move, tally);
        steps.step();
    }
    if (steps.done() < files->size()) tally.add_note(steps.stopped_note());
    auto snapshot_id =
        record_snapshot(fmt::format("snap_{}_sort_{}", local_stamp_now(), folder_name_for(organisation)),
                        fmt::format("Sorted {} fonts ({})", tally.result().processed_count, organisation),
                        destination, tally.entries());
    return tally.finish(move ? "sort_move" : "sort_copy", destination, std::move(snapshot_id));
}

}  // namespace kernwell

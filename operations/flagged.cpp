#include "operations/flagged.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/core.h>

#include "core/clock.h"
#include "core/file_status.h"
#include "core/text.h"
#include "operations/mode_words.h"
#include "operations/protection_guard.h"
#include "operations/snapshot_store.h"
#include "operations/tally.h"
#include "operations/transfer.h"
#include "scanner/inspect.h"

namespace kernwell {
namespace {

constexpr std::size_t kNoteCap = 8;

std::string shown_name(const std::string& path) {
    const auto name = std::filesystem::path(path).filename();
    return name.empty() ? "font" : path_text(name);
}

void remove_one(const std::string& path, Tally& tally) {
    if (::unlink(path.c_str()) == 0) {
        tally.changed_folder(std::filesystem::path(path).parent_path());
        return tally.processed();
    }
    const std::string reason = std::error_code(errno, std::generic_category()).message();
    tally.failed(fmt::format("Could not remove {} ({}). Run as Administrator if inside C:\\Windows\\Fonts.",
                             shown_name(path), reason));
}

void archive_one(const std::string& path, const std::filesystem::path& folder, Tally& tally) {
    tally.transfer_outcome(path, transfer_file(path, folder, true));
}

void handle_one(const std::string& path, bool removal, const std::string& archive_folder, Tally& tally) {
    if (!path_exists(path)) return tally.failed();
    if (must_stay_in_place(inspect_font(path), path)) return tally.skipped_protected();
    if (removal) return remove_one(path, tally);
    archive_one(path, archive_folder, tally);
}

}  // namespace

OperationOutcome handle_flagged_fonts(std::string_view category, const std::vector<std::string>& paths,
                                      const std::string& action, const std::string& archive_dir,
                                      bool confirm_permanent, OperationProgress* progress) {
    if (paths.empty()) return std::unexpected(fmt::format("No {} fonts selected.", category));
    const bool removal = is_removal(action);
    if (removal && !confirm_permanent)
        return std::unexpected(
            std::string("Safety block: permanent removal requires explicit user confirmation "
                        "(confirm_permanent = true)."));
    const std::string archive_root = trim_white_space(archive_dir);
    // An empty folder would silently mean the process's working folder.
    if (!removal && archive_root.empty()) return std::unexpected(std::string("No archive folder given."));
    const std::string stamp = local_stamp_now();
    const std::string archive_folder =
        path_text(std::filesystem::path(archive_root) / fmt::format("{}_{}", category, stamp));

    Tally tally(kNoteCap);
    ProgressSteps steps(progress, paths.size());
    for (const auto& path : paths) {
        if (steps.stop_requested()) break;
        handle_one(path, removal, archive_folder, tally);
        steps.step();
    }
    const bool stopped = steps.done() < paths.size();
    if (removal) {
        if (stopped) tally.add_note(steps.stopped_note());
        return tally.finish("remove", "", std::nullopt);
    }

    if (const auto fallbacks = tally.result().copied_fallback_count; fallbacks > 0)
        tally.add_note(
            fmt::format("{} files were archived as copies because Windows protected their source folder (run "
                        "as Administrator "
                        "to move them out of C:\\Windows\\Fonts).",
                        fallbacks));
    if (stopped) tally.add_note(steps.stopped_note());
    auto snapshot_id =
        record_snapshot(fmt::format("snap_{}_{}", stamp, unicode_lower(category)),
                        fmt::format("Archived {} {} fonts", tally.result().processed_count, category),
                        archive_folder, tally.entries());
    return tally.finish("archive", archive_folder, std::move(snapshot_id));
}

}  // namespace kernwell

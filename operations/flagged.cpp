/*
 * Archives or deletes a list of flagged fonts, one path at a time, and reports counts and notes
 * through a Tally. handle_flagged_fonts checks the request first, then hands a removal to
 * remove_fonts or moves the files itself through a RecordedRun, which yields the snapshot id. A
 * file that fails is tallied and the loop goes on; a stop request, or a run that no longer
 * records, ends it early.
 */
#include "operations/flagged.h"

#include <fmt/core.h>

#include "core/clock.h"
#include "core/file_status.h"
#include "core/os_error.h"
#include "core/text.h"
#include "operations/mode_words.h"
#include "operations/protection_guard.h"
#include "operations/recorded_run.h"
#include "operations/tally.h"

namespace kernwell {
namespace {

// Limits the notes, not the counts: nine failed removals give a failed count of 9 and eight notes.
constexpr std::size_t kNoteCap = 8;

#ifdef __APPLE__
constexpr const char* kRemoveFailedNote =
    "Could not remove {} ({}). Run as Administrator if inside C:\\Windows\\Fonts.";
constexpr const char* kFallbackNote =
    "{} files were archived as copies because Windows protected their source folder (run as Administrator to "
    "move them out of C:\\Windows\\Fonts).";
#else
constexpr const char* kRemoveFailedNote =
    "Could not remove {} ({}). Check the permissions of the folder that holds it.";
constexpr const char* kFallbackNote =
    "{} files were archived as copies because the permissions of their source folder do not let Kernwell "
    "remove them.";
#endif

// A path that ends in a slash has no file name: "/fonts/a.ttf" shows as "a.ttf", "/fonts/" as
// "font".
std::string shown_name(const std::string& path) {
    const auto name = std::filesystem::path(path).filename();
    return name.empty() ? "font" : path_text(name);
}

// fmt::runtime turns off the compile-time check of the format, so each variant of the note must
// keep two placeholders in this order: name, then reason. Too few arguments for a format would
// throw at run time.
std::string remove_failed(const std::string& path, const std::string& reason) {
    return fmt::format(fmt::runtime(kRemoveFailedNote), shown_name(path), reason);
}

// Removal deletes exactly the file that was inspected, through the descriptor of its folder.
void remove_one(const std::string& path, ReadBuffer& buffer, Tally& tally) {
    auto source = SourceFile::open(path);
    if (!source) {
        // Without an open source the font is inspected by path instead, so that a protected font
        // that cannot be opened counts as skipped and not as failed.
        if (must_stay_in_place(inspect_font(path), path)) return tally.skipped_protected();
        return tally.failed(remove_failed(path, os_error_text(source.error())));
    }
    auto record = inspect_source(*source, path, buffer);
    if (!record) return tally.failed(remove_failed(path, os_error_text(record.error())));
    if (source_must_stay(*source, *record, path)) return tally.skipped_protected();
    // Three outcomes: true means deleted, false means the file no longer matched what was opened,
    // and an error carries the system's reason. The last two share the failure note below.
    auto removed = source->remove_if_unchanged();
    if (removed && *removed) {
        tally.changed_folder(std::filesystem::path(path).parent_path());
        return tally.processed();
    }
    const std::string reason =
        removed ? std::string("it changed while it was being checked") : os_error_text(removed.error());
    tally.failed(remove_failed(path, reason));
}

void archive_one(const std::string& path, RecordedRun& run, Tally& tally) {
    // The tally goes along because a failed open is recorded there; counting it here too would
    // report one file twice.
    auto source = run.open(path, tally);
    if (!source) return;
    if (RecordedRun::must_stay(*source, path)) return tally.skipped_protected();
    run.place(std::move(*source), "", path, tally);
}

// Removal writes no snapshot, but it still takes the lock: no other operation works alongside it.
OperationOutcome remove_fonts(const std::vector<std::string>& paths, OperationProgress* progress) {
    // Held in a local until the function returns, so the lock covers the whole loop and the
    // closing tally.
    auto lock = take_operation_lock();
    if (!lock) return std::unexpected(lock.error());
    Tally tally(kNoteCap);
    ReadBuffer buffer;
    ProgressSteps steps(progress, paths.size());
    for (const auto& path : paths) {
        if (steps.stop_requested()) break;
        if (!path_exists(path))
            tally.failed();
        else
            remove_one(path, buffer, tally);
        steps.step();
    }
    // Fewer steps than paths can only mean that the loop broke off on a stop request, since
    // missing and failed files take a step too.
    if (steps.done() < paths.size()) tally.add_note(steps.stopped_note());
    return tally.finish("remove", "", std::nullopt);
}

}  // namespace

OperationOutcome handle_flagged_fonts(std::string_view category, const std::vector<std::string>& paths,
                                      const std::string& action, const std::string& archive_dir,
                                      bool confirm_permanent, OperationProgress* progress) {
    if (paths.empty()) return std::unexpected(fmt::format("No {} fonts selected.", category));
    // The action is matched without regard to case: "REMOVE" and "Remove" both count as removal
    // and so both need the confirmation.
    const bool removal = is_removal(action);
    if (removal && !confirm_permanent)
        return std::unexpected(
            std::string("Safety block: permanent removal requires explicit user confirmation "
                        "(confirm_permanent = true)."));
    const std::string archive_root = trim_white_space(archive_dir);
    // An empty folder would silently mean the process's working folder.
    if (!removal && archive_root.empty()) return std::unexpected(std::string("No archive folder given."));
    // Read once and used for both names, so that folder and snapshot can be matched: the stamp in
    // "Corrupted_<stamp>" is the one in "snap_<stamp>_corrupted".
    const std::string stamp = local_stamp_now();
    const std::string archive_folder =
        path_text(std::filesystem::path(archive_root) / fmt::format("{}_{}", category, stamp));
    if (!removal) {
        if (auto refused = protected_folder_refusal(archive_folder)) return std::unexpected(*refused);
    }
    const std::string id = fmt::format("snap_{}_{}", stamp, unicode_lower(category));
    const std::string label_after = fmt::format(" {} fonts", category);
    // Leaves before RecordedRun::start, which is why a removal has no snapshot and its outcome no
    // archive folder.
    if (removal) return remove_fonts(paths, progress);
    // The count goes between the two label parts: three files give "Archived 3 Corrupted fonts".
    auto run =
        RecordedRun::start({{id, "Archived ", label_after, archive_folder}, archive_folder, true, progress});
    if (!run) return std::unexpected(run.error());

    Tally tally(kNoteCap);
    ProgressSteps steps(progress, paths.size());
    for (const auto& path : paths) {
        // Once the run stops recording, no further file is moved, since its move would be missing
        // from the snapshot.
        if (steps.stop_requested() || !run->recording()) break;
        if (!path_exists(path))
            tally.failed();
        else
            archive_one(path, *run, tally);
        steps.step();
    }
    // Worked out before finish is called on the run. A loop that ended because recording broke off
    // is not reported as stopped by the user.
    const bool stopped = steps.done() < paths.size() && run->recording();
    auto snapshot_id = run->finish(id, tally);
    if (const auto fallbacks = tally.permission_fallbacks(); fallbacks > 0)
        tally.add_note(fmt::format(fmt::runtime(kFallbackNote), fallbacks));
    if (stopped) tally.add_note(steps.stopped_note());
    return tally.finish("archive", archive_folder, std::move(snapshot_id));
}

}  // namespace kernwell

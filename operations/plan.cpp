/*
 * Works out, without changing anything on disk, the list of steps an operation or undo would take.
 * The three operation planners refuse a request with no fonts or no needed destination, then turn
 * each file into one step, asking in turn whether it can be used, whether it must stay, and where
 * it would go. Within a plan, one Placement hands out target names, so steps must be added in the
 * order the files are handled. plan_undo instead reads a snapshot and compares its entries with
 * the files now on disk.
 */
#include "operations/plan.h"

#include <filesystem>
#include <set>

#include <fmt/core.h>

#include "core/clock.h"
#include "core/file_status.h"
#include "core/locations.h"
#include "core/text.h"
#include "operations/destination.h"
#include "operations/hidden_undo.h"
#include "operations/mode_words.h"
#include "operations/protection_guard.h"
#include "operations/snapshot_store.h"
#include "operations/transfer.h"
#include "scanner/font_walk.h"
#include "scanner/inspect.h"

namespace kernwell {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kMaxNumbered = 9999;

using Kind = PlannedStep::Kind;

// The name transfer_file would take: the first one neither on disk nor already given to an earlier step.
class Placement {
  public:
    // Example: a/Foo.ttf and b/Foo.ttf both go to an empty folder. The first gets Foo.ttf; for the
    // second that name is in taken_, though not on disk, so it gets numbered_name("Foo.ttf", 1).
    // Calling this twice for one file would therefore give two names.
    std::string target(const fs::path& folder, const std::string& source) {
        const std::string name = fs::path(source).filename().native();
        for (unsigned n = 0; n <= kMaxNumbered; ++n) {
            const fs::path candidate = folder / (n == 0 ? name : numbered_name(name, n));
            if (link_status(candidate) || taken_.contains(candidate.native())) continue;
            taken_.insert(candidate.native());
            return path_text(candidate);
        }
        return path_text(folder / name);
    }

  private:
    std::set<std::string> taken_;
};

PlannedStep skipped(const std::string& source) { return {Kind::SkipProtected, source, "", "protected font"}; }
PlannedStep missing(const std::string& source) { return {Kind::Fail, source, "", "no such file"}; }

}  // namespace

PlanOutcome plan_extract(const std::vector<std::string>& paths, const std::string& destination_dir,
                         const std::string& mode, const std::string& organize_by) {
    if (paths.empty()) return std::unexpected(std::string("No fonts selected for extraction."));
    const bool move = is_move_mode(mode);
    // Trimmed before the check, so a destination of spaces alone is refused like an empty one.
    const std::string destination = trim_white_space(destination_dir);
    if (destination.empty())
        return std::unexpected(std::string("No destination folder given for extraction."));
    OperationPlan plan{move ? "extract_move" : "extract_copy", destination, {}};
    Placement placement;
    for (const auto& path : paths) {
        // A missing file becomes a failing step and the rest of the plan goes on; it is tested
        // first because the inspection needs a file to read.
        if (!path_exists(path)) {
            plan.steps.push_back(missing(path));
            continue;
        }
        const FontRecord record = inspect_font(path);
        // Asked for copies as well as moves, unlike in plan_sort.
        if (must_stay_in_place(record, path)) {
            plan.steps.push_back(skipped(path));
            continue;
        }
        const auto folder =
            destination_folder(destination, organize_by, record.primary_language, record.canonical_family);
        plan.steps.push_back({move ? Kind::Move : Kind::Copy, path, placement.target(folder, path), ""});
    }
    return plan;
}

PlanOutcome plan_flagged(std::string_view category, const std::vector<std::string>& paths,
                         const std::string& action, const std::string& archive_dir) {
    if (paths.empty()) return std::unexpected(fmt::format("No {} fonts selected.", category));
    // Any action other than "remove" is planned as archiving, and only that needs a folder.
    const bool removal = is_removal(action);
    const std::string archive_root = trim_white_space(archive_dir);
    if (!removal && archive_root.empty()) return std::unexpected(std::string("No archive folder given."));
    // The stamp is taken once, before the loop, so all files of this plan share one folder, such
    // as Duplicates_ followed by the stamp.
    const fs::path archive_folder =
        fs::path(archive_root) / fmt::format("{}_{}", category, local_stamp_now());
    OperationPlan plan{removal ? "remove" : "archive", removal ? "" : path_text(archive_folder), {}};
    Placement placement;
    for (const auto& path : paths) {
        if (!path_exists(path)) {
            plan.steps.push_back(missing(path));
        } else if (must_stay_in_place(inspect_font(path), path)) {
            // Protection is tested before the action, so a protected font is skipped in a removal
            // as well as in an archiving.
            plan.steps.push_back(skipped(path));
        } else if (removal) {
            plan.steps.push_back({Kind::Remove, path, "", ""});
        } else {
            plan.steps.push_back({Kind::Move, path, placement.target(archive_folder, path), ""});
        }
    }
    return plan;
}

PlanOutcome plan_sort(const std::vector<std::string>& paths, const std::optional<std::string>& source_folder,
                      const std::string& destination_dir, const std::string& mode,
                      const std::string& organize_by) {
    const bool move = is_move_mode(mode);
    std::string organisation = trim_white_space(organize_by);
    // A blank choice sorts by language.
    if (organisation.empty()) organisation = "language";
    const std::string destination = trim_white_space(destination_dir);
    if (destination.empty()) return std::unexpected(std::string("No destination folder given for sorting."));
    std::vector<std::string> files;
    const std::string folder = source_folder ? trim_white_space(*source_folder) : std::string();
    // A source folder that is not blank replaces the list: paths is then ignored. A blank one
    // counts as not given.
    if (!folder.empty()) {
        if (!is_folder(folder))
            return std::unexpected(fmt::format("Source folder does not exist: {}", *source_folder));
        walk_font_files(folder, [&](fs::path found) { files.push_back(found.native()); });
    } else {
        for (const auto& path : paths)
            if (is_regular_file(path)) files.push_back(path);
    }
    if (files.empty()) return std::unexpected(std::string("No valid font files found to sort."));

    OperationPlan plan{move ? "sort_move" : "sort_copy", destination, {}};
    Placement placement;
    for (const auto& file : files) {
        const FontRecord record = inspect_font(file);
        // Tested before protection, so a corrupted font is reported as failed even if it is also
        // protected, in both modes.
        if (record.corrupted) {
            plan.steps.push_back({Kind::Fail, path_text(file), "", "corrupted font"});
            continue;
        }
        // A sort that copies leaves the source where it is, so protected fonts are held back only
        // from a move.
        if (move && must_stay_in_place(record, file)) {
            plan.steps.push_back(skipped(path_text(file)));
            continue;
        }
        const auto target_folder =
            destination_folder(destination, organisation, record.primary_language, record.canonical_family);
        plan.steps.push_back(
            {move ? Kind::Move : Kind::Copy, path_text(file), placement.target(target_folder, file), ""});
    }
    return plan;
}

PlanOutcome plan_undo(const std::optional<std::string>& snapshot_id) {
    std::expected<RollbackSnapshot, std::string> snapshot = snapshot_to_undo(find_latest_snapshot());
    // A given id replaces the newest snapshot, including any error from looking for it; an id that
    // cannot be resolved ends in its own error, not in undoing the newest.
    if (snapshot_id) {
        const auto file = named_snapshot_file(snapshot_dirs(), *snapshot_id);
        snapshot = file ? snapshot_to_undo(*file) : std::unexpected(file.error());
    }
    if (!snapshot) return std::unexpected(snapshot.error());
    OperationPlan plan{"undo", snapshot->destination_dir, {}};
    // These entries are about Kernwell's own fontconfig files: an empty moved_to_path means there
    // was no earlier file, so undo removes the present one; otherwise it names the saved file to
    // put back. They are planned without the disk checks used for fonts below.
    if (is_hidden_rules_snapshot(*snapshot)) {
        for (const auto& entry : snapshot->entries)
            plan.steps.push_back(entry.moved_to_path.empty()
                                     ? PlannedStep{Kind::Remove, entry.original_path, "",
                                                   "Kernwell's fontconfig file did not exist before"}
                                     : PlannedStep{Kind::Restore, entry.moved_to_path, entry.original_path,
                                                   "Kernwell's fontconfig file as it was before"});
        return plan;
    }
    // Two questions settle each entry: is the written file still there, and is there a file at the
    // original path? For a copy the original has to exist; for a moved file that path has to be
    // free.
    for (const auto& entry : snapshot->entries) {
        const bool written_exists = path_exists(entry.moved_to_path);
        const bool original_exists = path_exists(entry.original_path);
        if (!written_exists) {
            plan.steps.push_back({Kind::Nothing, entry.moved_to_path, "", "already gone"});
        } else if (entry.was_copy) {
            // A copy goes only while its original stands; otherwise it may be the last one left,
            // so it stays and the step fails.
            if (original_exists)
                plan.steps.push_back({Kind::DeleteCopy, entry.moved_to_path, "", ""});
            else
                plan.steps.push_back(
                    {Kind::Fail, entry.moved_to_path, "", "the original is gone; the copy stays"});
        } else if (original_exists) {
            // The target is filled in although the step fails, to show which path is occupied;
            // undo does not replace that file.
            plan.steps.push_back(
                {Kind::Fail, entry.moved_to_path, entry.original_path, "a file already stands there"});
        } else {
            plan.steps.push_back({Kind::Restore, entry.moved_to_path, entry.original_path, ""});
        }
    }
    return plan;
}

std::string_view step_word(PlannedStep::Kind kind) {
    // There is no default case, so compilers that warn about unhandled enumerators can point here
    // when a Kind is added.
    switch (kind) {
        case Kind::Copy:
            return "copy";
        case Kind::Move:
            return "move";
        case Kind::Remove:
            return "remove";
        case Kind::Restore:
            return "restore";
        case Kind::DeleteCopy:
            return "delete copy";
        case Kind::SkipProtected:
            return "skip";
        case Kind::Fail:
            return "fail";
        case Kind::Nothing:
            return "nothing";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

}  // namespace kernwell

/*
 * Undoes a change to the rules files by putting each kept previous file back, or by removing the
 * rules file when nothing was kept. One helper handles a single entry and returns a reason as
 * text, or nothing on success. The undo loop gathers those reasons in a tally and the failed
 * entries in a list. If that list is not empty, the snapshot is rewritten with only those entries;
 * otherwise the snapshot is removed, then the kept copies.
 */
#include "operations/hidden_undo.h"

#include <unistd.h>

#include <algorithm>

#include <fmt/core.h>

#include "core/locations.h"
#include "core/os_error.h"
#include "core/text.h"
#include "operations/folder_handle.h"
#include "operations/hidden_fonts.h"
#include "operations/hidden_rules.h"
#include "operations/hidden_targets.h"
#include "operations/replaced_file.h"
#include "operations/snapshot_store.h"
#include "operations/tally.h"

namespace kernwell {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNoteCap = 6;

// The kept copy's name in the saved-rules folder: only a plain name there, whatever the snapshot says.
std::optional<std::string> saved_name(const std::string& moved_to_path) {
    const fs::path path(moved_to_path);
    // The direct parent must match, so a path into a subfolder is refused.
    if (path.parent_path() != snapshot_dir() / kSavedRulesFolder) return std::nullopt;
    const std::string name = path.filename().native();
    // "..", directly under the folder, passes the parent test above, and a path ending in a slash
    // has an empty filename; both are stopped here.
    if (name.empty() || name == "." || name == ".." || name.starts_with('.')) return std::nullopt;
    return name;
}

// Puts one file back; the reason when it cannot be done.
std::optional<std::string> restore(const RollbackEntry& entry, const FileHandle* saved_folder) {
    const fs::path file(entry.original_path);
    // No reason means success to the caller, so such an entry counts as processed and does not
    // hold the snapshot back.
    if (is_removed_app_rules_file(file)) return std::nullopt;
    if (!is_rules_file_path(file)) return "it is not Kernwell's fontconfig file in a folder Kernwell writes";
    // Stays empty when the entry kept no previous file; from here on, empty means remove and
    // filled means write.
    std::optional<std::string> content;
    if (!entry.moved_to_path.empty()) {
        const auto name = saved_name(entry.moved_to_path);
        if (!name || saved_folder == nullptr)
            return "the kept previous file lies outside Kernwell's snapshot folder";
        auto kept = read_small_file(*saved_folder, *name, kMaxRulesBytes);
        if (!kept)
            return fmt::format("the kept previous file cannot be read: {}", os_error_text(kept.error()));
        // Two layers: the outer result carries a read error, the inner one is empty when there is
        // no such file.
        if (!*kept) return "the kept previous file is gone";
        if (!parse_hidden_rules(**kept)) return "the kept previous file is not one that Kernwell wrote";
        content = std::move(*kept);
    }
    const auto targets = rules_targets();
    const auto target = std::find_if(targets.begin(), targets.end(),
                                     [&](const RulesTarget& t) { return t.folder == file.parent_path(); });
    if (target == targets.end()) return "it is not in a folder Kernwell writes";
    auto folder = open_target_folder(*target, content.has_value());
    if (!folder) {
        // With nothing to write back, a missing folder means the file is already gone, which is
        // the wanted result.
        if (!content && folder.error() == std::errc::no_such_file_or_directory) return std::nullopt;
        return os_error_text(folder.error());
    }
    remove_unfinished_replacements(*folder);
    auto standing = read_small_file(*folder, kHiddenRulesFileName, kMaxRulesBytes);
    if (standing && *standing && !parse_hidden_rules(**standing))
        return "the file standing there now was not written by Kernwell";
    auto written = content ? replace_file(*folder, kHiddenRulesFileName, *content)
                           : remove_file(*folder, kHiddenRulesFileName);
    if (!written) return os_error_text(written.error());
    return std::nullopt;
}

}  // namespace

bool is_hidden_rules_snapshot(const RollbackSnapshot& snapshot) {
    // all_of is true for an empty range, so an empty snapshot has to be excluded separately.
    return !snapshot.entries.empty() &&
           std::all_of(snapshot.entries.begin(), snapshot.entries.end(), [](const RollbackEntry& entry) {
               return fs::path(entry.original_path).filename() == kHiddenRulesFileName;
           });
}

OperationOutcome undo_hidden_rules(const fs::path& file, const RollbackSnapshot& snapshot) {
    Tally tally(kNoteCap);
    // A folder that does not open is no failure yet: entries without a kept file can still be
    // undone, and restore refuses the others.
    auto saved_folder = open_folder(snapshot_dir() / kSavedRulesFolder);
    std::vector<RollbackEntry> failed;
    for (const auto& entry : snapshot.entries) {
        if (auto reason = restore(entry, saved_folder ? &*saved_folder : nullptr)) {
            tally.failed(fmt::format("Could not restore {}: {}", entry.original_path, *reason));
            failed.push_back(entry);
            continue;
        }
        tally.processed();
    }
    if (!failed.empty()) {
        RollbackSnapshot kept = snapshot;
        // If one of three entries failed, the rewritten snapshot holds just that one. The kept
        // copies are not removed on this path, since the next try may need them.
        kept.entries = failed;
        if (rewrite_snapshot(kept, file))
            tally.add_note(
                fmt::format("{} fontconfig files were not put back yet; they stay in the snapshot {}, "
                            "and the next undo tries them again.",
                            failed.size(), path_text(file)));
        return tally.finish("undo", snapshot.destination_dir, snapshot.id);
    }
    // The snapshot goes first: a crash before the kept copies are removed leaves only unused copies.
    if (auto folder = open_folder(file.parent_path());
        folder && remove_file(*folder, file.filename().native())) {
        // Reached only once the snapshot is removed. Entries that kept nothing have an empty path,
        // for which saved_name gives no name.
        if (saved_folder)
            for (const auto& entry : snapshot.entries)
                if (const auto name = saved_name(entry.moved_to_path)) remove_file(*saved_folder, *name);
    }
    return tally.finish("undo", snapshot.destination_dir, snapshot.id);
}

}  // namespace kernwell

/*
 * Hides fonts from applications, or shows them again, by rewriting a fontconfig rules file in the
 * user's own folder and its counterpart for Flatpak applications. hide_fonts and show_fonts read
 * the set hidden now, edit a copy of it and pass both to change_hidden, which stops at a count for
 * a dry run and otherwise calls apply. There the order matters: take the lock, open and check the
 * targets, save the old contents, write the snapshot, and only then change the rules files.
 * Trouble with the user's own file ends the operation; trouble with an application's becomes a
 * note in the Tally.
 */
#include "operations/hidden_fonts.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include <fmt/core.h>

#include "core/clock.h"
#include "core/file_status.h"
#include "core/locations.h"
#include "core/os_error.h"
#include "core/text.h"
#include "operations/folder_handle.h"
#include "operations/hidden_rules.h"
#include "operations/hidden_targets.h"
#include "operations/recorded_run.h"
#include "operations/replaced_file.h"
#include "operations/snapshot_store.h"
#include "operations/tally.h"
#include "scanner/file_facts.h"

namespace kernwell {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNoteCap = 8;

std::string not_ours(const fs::path& file, const std::string& why) {
    return fmt::format(
        "{} was not written by Kernwell or has been changed by hand ({}); Kernwell leaves it alone. Move it "
        "away to hide or show fonts with Kernwell.",
        path_text(file), why);
}

// The hidden files that one target's file names, or nothing when there is no file.
std::expected<std::optional<std::vector<std::string>>, std::string> read_target(const FileHandle& folder,
                                                                                const fs::path& file) {
    auto text = read_small_file(folder, kHiddenRulesFileName, kMaxRulesBytes);
    if (!text) return std::unexpected(not_ours(file, os_error_text(text.error())));
    // An absent file is a result of its own, an empty optional inside a success, so that callers
    // can tell it from a file that could not be read or parsed.
    if (!*text) return std::optional<std::vector<std::string>>();
    auto paths = parse_hidden_rules(**text);
    if (!paths) return std::unexpected(not_ours(file, paths.error()));
    return std::optional<std::vector<std::string>>(std::move(*paths));
}

// What a target's file must say for these hidden files: the sandbox's paths as well in an application's.
std::string rules_for(const RulesTarget& target, const std::set<std::string>& hidden) {
    // A sorted set, so the file comes out in byte order without duplicates. For an application,
    // /usr/share/fonts/a.ttf yields two patterns: /run/host/fonts/a.ttf and then the host path
    // itself.
    std::set<std::string> named(hidden);
    if (target.app)
        for (const auto& path : hidden)
            if (auto inside = sandbox_path(path)) named.insert(*inside);
    return render_hidden_rules({named.begin(), named.end()});
}

// Why Kernwell will not hide this path, or nothing.
std::optional<std::string> hide_refusal(const std::string& path) {
    if (path.empty() || path.front() != '/') return "the path is not absolute";
    // Checked here because render_hidden_rules writes an empty pattern for a path that fails, and
    // parse_hidden_rules would then refuse the whole file on the next read.
    if (auto text = rule_text_for(path); !text) return text.error();
    const auto status = file_status(path);
    if (!status) return "there is no such file";
    if (!S_ISREG(status->st_mode)) return "it is not a regular file";
    // extension() keeps its dot, so ".TTF" is cut to "TTF" and lowered to "ttf" before the lookup.
    // Without an extension the cut starts at 0, since starting at 1 in an empty string would
    // throw.
    if (!is_font_extension(unicode_lower(
            fs::path(path).extension().native().substr(fs::path(path).has_extension() ? 1 : 0))))
        return "it is not a font file";
    return std::nullopt;
}

// The set hidden now and the set wanted, with the words for the snapshot's label. A hide only adds
// to next and a show only removes from it, so the difference of the two sizes is the number of
// fonts changed.
struct Change {
    std::string action;  // "hide" or "show"
    std::string label_before;
    std::string label_after;
    std::set<std::string> now;
    std::set<std::string> next;
};

// One target as it stands before the change.
struct TargetState {
    RulesTarget target;
    // Kept open from the reading of the old content to the writing of the new, so both happen in
    // the same folder even if its path is renamed in between.
    FileHandle folder;
    std::optional<std::string> previous;  // the file's content, or nothing when absent
};

// Reads every target; an application's folder Kernwell cannot use is left out with a note.
// Why a target's current file cannot be taken over, or nothing: a file Kernwell did not write stays as it is.
std::optional<std::string> unusable(const std::expected<std::optional<std::string>, std::error_code>& text,
                                    const fs::path& file) {
    if (!text) return not_ours(file, os_error_text(text.error()));
    // No file yet is fine: there is nothing of anyone else's to overwrite.
    if (!*text) return std::nullopt;
    if (auto parsed = parse_hidden_rules(**text); !parsed) return not_ours(file, parsed.error());
    return std::nullopt;
}

// Reads every target; the user's own folder must serve, an application's that cannot is left out with a note.
std::expected<std::vector<TargetState>, std::string> open_targets(Tally& tally, bool create) {
    std::vector<TargetState> states;
    for (auto& target : rules_targets()) {
        auto folder = open_target_folder(target, create);
        // Without create nothing will be written, so a folder that is missing or cannot be opened
        // is passed over without an error or a note.
        if (!create && !folder) continue;
        const fs::path file = target.folder / kHiddenRulesFileName;
        if (!folder) {
            if (!target.app)
                return std::unexpected(fmt::format("Cannot write Kernwell's fontconfig file {}: {}",
                                                   path_text(file), os_error_text(folder.error())));
            tally.add_note(
                fmt::format("Flatpak application {}: its fontconfig folder {} cannot be used ({}); "
                            "it still sees every font.",
                            *target.app, path_text(target.folder), os_error_text(folder.error())));
            continue;
        }
        // Comes before the read and also runs when create is false, which is why apply opens the
        // targets even for a change that changes nothing.
        remove_unfinished_replacements(*folder);
        auto text = read_small_file(*folder, kHiddenRulesFileName, kMaxRulesBytes);
        if (auto refusal = unusable(text, file)) {
            if (!target.app) return std::unexpected(*refusal);
            tally.add_note(fmt::format("Flatpak application {}: {}", *target.app, *refusal));
            continue;
        }
        // The inner optional is moved as it is: empty for an absent file, which apply later
        // records as having no saved copy.
        states.push_back({std::move(target), std::move(*folder), std::move(*text)});
    }
    return states;
}

// Records the change, then makes it: the previous content of each file is kept in the snapshot folder and the
// snapshot is on disk before any file changes, so that undo can always put it back.
OperationOutcome apply(const Change& change, Tally& tally) {
    // Taken before the targets are opened and held in a local until the function returns, so
    // checking, saving and writing happen under one lock.
    auto lock = take_operation_lock();
    if (!lock) return std::unexpected(lock.error());
    const auto main_file = user_fontconfig_folder() / kHiddenRulesFileName;
    // Also when nothing changes: the next command clears what a rewrite cut short left behind.
    auto opened = open_targets(tally, change.next != change.now);
    if (!opened) return std::unexpected(opened.error());
    // Leaves with no snapshot id: there is nothing to undo. The targets were opened with create
    // false, so no fontconfig folder was made either.
    if (change.next == change.now)
        return tally.finish(change.action, path_text(user_fontconfig_folder()), std::nullopt);
    const auto& states = *opened;
    // The write loop below relies on the user's own folder standing first; rules_targets lists it
    // first and open_targets keeps that order.
    if (states.empty() || states.front().target.app)
        return std::unexpected(
            fmt::format("Cannot write Kernwell's fontconfig file {}.", path_text(main_file)));

    const fs::path snapshots = snapshot_dir();
    std::error_code error;
    fs::create_directories(snapshots / kSavedRulesFolder, error);
    auto saved_folder = open_folder(snapshots / kSavedRulesFolder);
    if (error || !saved_folder)
        return std::unexpected(fmt::format("Cannot keep the previous fontconfig file for undo: {}",
                                           os_error_text(error ? error : saved_folder.error())));
    // One stamp serves both the snapshot's id and the names of the saved files, which ties them
    // together in the snapshot folder.
    const std::string stamp = local_stamp_now();
    RollbackSnapshot snapshot{fmt::format("snap_{}_{}", stamp, change.action),
                              "",
                              local_rfc3339_now(),
                              path_text(user_fontconfig_folder()),
                              {}};
    std::vector<std::string> saved_names;
    // Removes the copies made so far when the snapshot cannot be completed, so that no saved file
    // stays behind without a snapshot naming it. It captures by reference and so sees names added
    // after this point.
    const auto forget_saved = [&] {
        for (const auto& name : saved_names) remove_file(*saved_folder, name);
    };
    for (const auto& state : states) {
        std::string saved;
        // A target without a file gets no copy, and its entry carries an empty saved path. That is
        // how the snapshot tells a file that was created from one that was replaced.
        if (state.previous) {
            auto name = write_new_file(*saved_folder, stamp, ".conf", *state.previous);
            if (!name) {
                forget_saved();
                return std::unexpected(fmt::format("Cannot keep the previous fontconfig file for undo: {}",
                                                   os_error_text(name.error())));
            }
            // Noted at once, so that a failure at a later target also removes this copy.
            saved_names.push_back(*name);
            saved = path_text(snapshots / kSavedRulesFolder / *name);
        }
        snapshot.entries.push_back({path_text(state.target.folder / kHiddenRulesFileName), saved, true});
    }
    // Subtracted in the direction of the action because the sizes are unsigned: going from 5
    // hidden fonts to 3 by a show gives 5 - 3 = 2, while the other order would wrap around.
    const std::size_t changed = change.action == "hide" ? change.next.size() - change.now.size()
                                                        : change.now.size() - change.next.size();
    // Filled in only now that the count is known; hiding three more fonts gives "Hide 3 fonts from
    // applications".
    snapshot.action_label = fmt::format("{}{}{}", change.label_before, changed, change.label_after);
    // The last step that can fail without a trace: up to here no rules file has changed, so
    // dropping the saved copies is enough to back out.
    auto id = write_snapshot(snapshot, snapshots);
    if (!id) {
        forget_saved();
        return std::unexpected(fmt::format("Nothing was hidden or shown: {}", id.error()));
    }

    for (const auto& state : states) {
        const fs::path file = state.target.folder / kHiddenRulesFileName;
        // With nothing left to hide the file is removed instead of being written with no patterns.
        // Otherwise each target gets its own text, since an application's also names the sandbox
        // paths.
        auto written = change.next.empty() ? remove_file(state.folder, kHiddenRulesFileName)
                                           : replace_file(state.folder, kHiddenRulesFileName,
                                                          rules_for(state.target, change.next));
        if (written) continue;
        // The user's target is first in the list, so this return comes before an application's
        // file is touched. A failure at an application lets the loop go on to the rest.
        if (!state.target.app)
            return std::unexpected(
                fmt::format("Cannot write Kernwell's fontconfig file {}: {}. Nothing changed; "
                            "undo removes the snapshot {}.",
                            path_text(file), os_error_text(written.error()), *id));
        tally.add_note(fmt::format("Flatpak application {}: {} could not be written ({}).", *state.target.app,
                                   path_text(file), os_error_text(written.error())));
    }
    for (const auto& state : states)
        if (state.target.app)
            tally.add_note(fmt::format(
                "Flatpak application {}: the same rules, with the paths its sandbox gives the fonts "
                "(/run/host/fonts, /run/host/local-fonts, /run/host/user-fonts), are in {}.",
                *state.target.app, path_text(state.target.folder / kHiddenRulesFileName)));
    for (std::size_t i = 0; i < changed; ++i) tally.processed();
    return tally.finish(change.action, path_text(user_fontconfig_folder()), *id);
}

// A dry run ends here, before the lock, the targets and the snapshot folder come into play. Its
// count is the larger size minus the smaller, so it serves both a hide and a show.
OperationOutcome change_hidden(Change change, Tally& tally, bool dry_run) {
    const auto main_file = user_fontconfig_folder() / kHiddenRulesFileName;
    if (dry_run) {
        const std::size_t changed = change.next.size() > change.now.size()
                                        ? change.next.size() - change.now.size()
                                        : change.now.size() - change.next.size();
        for (std::size_t i = 0; i < changed; ++i) tally.processed();
        tally.add_note(fmt::format("Dry run: {} fonts would be {}; nothing was changed.", changed,
                                   change.action == "hide" ? "hidden" : "shown again"));
        return tally.finish(change.action, path_text(main_file.parent_path()), std::nullopt);
    }
    return apply(change, tally);
}

}  // namespace

// Reads the user's own file alone; those of the applications are derived from it and are not
// consulted. A missing folder or file means that nothing is hidden, whereas a folder that exists
// but cannot be opened is an error, so that an unreadable state is not mistaken for an empty one.
std::expected<HiddenFonts, std::string> read_hidden_fonts() {
    HiddenFonts hidden{user_fontconfig_folder() / kHiddenRulesFileName, {}};
    auto folder = open_folder(hidden.rules_file.parent_path());
    if (!folder) {
        if (folder.error() == std::errc::no_such_file_or_directory) return hidden;
        return std::unexpected(not_ours(hidden.rules_file, os_error_text(folder.error())));
    }
    auto paths = read_target(*folder, hidden.rules_file);
    if (!paths) return std::unexpected(paths.error());
    if (*paths) hidden.paths = std::move(**paths);
    return hidden;
}

namespace {

// A change that starts from what Kernwell's file hides now, and so far changes nothing.
std::expected<Change, std::string> change_from_now(std::string action, const char* label_before,
                                                   const char* label_after) {
    auto hidden = read_hidden_fonts();
    if (!hidden) return std::unexpected(hidden.error());
    std::set<std::string> now(hidden->paths.begin(), hidden->paths.end());
    // next starts as a copy of now; a caller that leaves it alone produces a change that apply
    // recognises as empty.
    return Change{std::move(action), label_before, label_after, now, now};
}

}  // namespace

// A path that is refused counts as failed and the rest still go ahead. If all are refused, next
// stays equal to now and no rules file is written.
OperationOutcome hide_fonts(const std::vector<std::string>& paths, bool dry_run) {
    if (paths.empty()) return std::unexpected(std::string("No fonts selected to hide."));
    auto change = change_from_now("hide", kHideLabelBefore, kHideLabelAfter);
    if (!change) return std::unexpected(change.error());
    Tally tally(kNoteCap);
    std::size_t already = 0;
    for (const auto& path : paths) {
        if (auto refusal = hide_refusal(path)) {
            tally.failed(fmt::format("Could not hide {}: {}", path, *refusal));
            continue;
        }
        // insert reports false for a path already in the set, which is counted for the note below
        // and not as a failure.
        if (!change->next.insert(path).second) ++already;
    }
    if (already > 0) tally.add_note(fmt::format("{} of the fonts were hidden already.", already));
    return change_hidden(std::move(*change), tally, dry_run);
}

// Paths are looked up in the set and not on disk, so a font deleted since it was hidden can still
// be taken off the list.
OperationOutcome show_fonts(const std::vector<std::string>& paths, bool all, bool dry_run) {
    if (paths.empty() && !all) return std::unexpected(std::string("No fonts selected to show."));
    auto change = change_from_now("show", kShowLabelBefore, kShowLabelAfter);
    if (!change) return std::unexpected(change.error());
    Tally tally(kNoteCap);
    if (all) change->next.clear();
    // erase also returns 0 after the clear above or for a path given twice, so now is asked as
    // well: only a path that was not hidden at the start counts as failed.
    for (const auto& path : paths)
        if (change->next.erase(path) == 0 && !change->now.contains(path))
            tally.failed(fmt::format("Could not show {}: Kernwell does not hide it", path));
    return change_hidden(std::move(*change), tally, dry_run);
}

}  // namespace kernwell

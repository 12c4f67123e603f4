/*
 * Gathers what one operation did: per-file outcomes come in through transfer_outcome, which passes
 * them to transferred or failed, and these update the counters, notes and changed folders in
 * result_. The list of source and target paths grows separately in entries_, and finish returns a
 * completed copy of result_ without them.
 */
#include "operations/tally.h"

#include <algorithm>

#include "core/text.h"

namespace kernwell {

void Tally::failed(std::optional<std::string> note) {
    ++result_.failed_count;
    if (note) capped_note(std::move(*note));
}

void Tally::capped_note(std::string note) {
    // Notes past the cap are dropped while the failure count goes on: with a cap of 2, five
    // failures with notes give failed_count 5 and two notes.
    if (capped_notes_ < note_cap_) {
        ++capped_notes_;
        result_.notes.push_back(escape_controls(note));
    }
}

void Tally::add_note(const std::string& note) { result_.notes.push_back(escape_controls(note)); }

void Tally::transferred(const std::string& original_path, const Transfer& transfer) {
    ++result_.processed_count;
    changed_folder(transfer.target.parent_path());
    // Only a completed move takes a file out of the source's folder; a fallback copy changes the
    // target's folder alone.
    if (transfer.outcome == TransferOutcome::Moved)
        changed_folder(std::filesystem::path(original_path).parent_path());
    if (transfer.outcome == TransferOutcome::CopiedFallback) ++result_.copied_fallback_count;
    entries_.push_back(
        {original_path, path_text(transfer.target), transfer.outcome != TransferOutcome::Moved});
}

void Tally::changed_folder(const std::filesystem::path& folder) {
    // A bare name such as a.ttf has an empty parent path, which is recorded as ".".
    auto text = path_text(folder.empty() ? std::filesystem::path(".") : folder);
    auto& folders = result_.changed_folders;
    // Each folder is listed once, in the order first seen.
    if (std::find(folders.begin(), folders.end(), text) == folders.end()) folders.push_back(std::move(text));
}

void Tally::transfer_outcome(const std::string& original_path,
                             const std::expected<Transfer, std::string>& outcome) {
    if (outcome)
        transferred(original_path, *outcome);
    else
        failed(outcome.error());
}

OperationResult Tally::finish(std::string action, std::string destination_dir,
                              std::optional<std::string> snapshot_id) {
    // Fills in a copy, so the running tally keeps its own state and can still be read afterwards.
    OperationResult result = result_;
    result.success = true;
    result.action = std::move(action);
    result.destination_dir = std::move(destination_dir);
    result.snapshot_id = std::move(snapshot_id);
    return result;
}

}  // namespace kernwell

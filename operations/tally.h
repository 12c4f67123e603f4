#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/records.h"
#include "operations/transfer.h"

// What one operation did, file by file: the counters, the capped per-file notes and the snapshot entries.
namespace kernwell {

class Tally {
  public:
    explicit Tally(std::size_t note_cap) : note_cap_(note_cap) {}

    void failed(std::optional<std::string> note = std::nullopt);
    void skipped_protected() { ++result_.skipped_protected_count; }
    void processed() { ++result_.processed_count; }
    // A successful transfer: processed, an entry, and a fallback count when the source stayed.
    void transferred(const std::string& original_path, const Transfer& transfer);
    // Either outcome of transfer_file: a transfer as above, or a failure with its text as the note.
    void transfer_outcome(const std::string& original_path,
                          const std::expected<Transfer, std::string>& outcome);
    // A note within the cap that counts nothing.
    void capped_note(std::string note);
    // A note beyond the cap, such as a summary.
    void add_note(const std::string& note);
    // A folder whose content changed: a file was written into it or removed from it.
    void changed_folder(const std::filesystem::path& folder);

    // A move's source that its folder's permissions kept in place (counted as a fallback when transferred).
    void kept_by_permissions() { ++permission_fallbacks_; }
    std::size_t permission_fallbacks() const { return permission_fallbacks_; }

    const OperationResult& result() const { return result_; }
    const std::vector<RollbackEntry>& entries() const { return entries_; }
    OperationResult finish(std::string action, std::string destination_dir,
                           std::optional<std::string> snapshot_id);

  private:
    std::size_t note_cap_;
    std::size_t capped_notes_ = 0;
    std::size_t permission_fallbacks_ = 0;
    OperationResult result_;
    std::vector<RollbackEntry> entries_;
};

}  // namespace kernwell

#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/file_handle.h"
#include "core/records.h"

// The write-ahead record of one copying or moving operation, a file "unfinished-XXXXXX.journal" in the
// snapshot folder (never a snapshot candidate). Invariants:
// - The journal exists on disk, with its header, before the operation touches any file; it is created and
//   written only while its owner holds the operation lock, so a journal found by someone holding that lock
//   belongs to a process that has ended.
// - An entry is written before its copy is linked in under its name, and flushed before its source is
// deleted:
//   every deleted source is covered by an entry on disk. An entry may name a copy that never got its name
//   (the process died in between); undo passes such entries over.
// - Each line is one JSON object and complete lines are never rewritten; recovery reads up to the first line
//   that is torn or unreadable and trusts only what stands before it.
// - The journal becomes the snapshot by an atomic, non-replacing rename of a flushed file; a "sealed" line
//   written just before names that snapshot, so recovery knows a journal whose snapshot already exists.
namespace kernwell {

struct JournalHeader {
    std::string recovery_id;   // the snapshot identifier if the journal has to be recovered
    std::string label_before;  // the action label is label_before, the number of files, label_after
    std::string label_after;
    std::string destination_dir;  // as the snapshot records it
};

class Journal {
  public:
    // Creates the journal, its header flushed to disk together with its folder entry.
    static std::expected<Journal, std::error_code> create(const std::filesystem::path& folder,
                                                          const JournalHeader& header);

    Journal(Journal&&) = default;
    Journal& operator=(Journal&&) = default;

    // Appends an entry; durable only after the next flush. A failed append leaves the journal as it was (or
    // refuses every later one); a journal never grows past what recovery reads (errc::file_too_large).
    std::expected<void, std::error_code> add(const RollbackEntry& entry);
    // Withdraws the last entry, whose copy did not get its name after all; the entry stays in entries()
    // until its withdrawal is written.
    std::expected<void, std::error_code> retract_last();
    // Entry index stayed a copy: its source was kept. In entries() at once, since the source did stay; the
    // error says the journal could not record it (recovery would then take the entry for a move).
    std::expected<void, std::error_code> keep_source(std::size_t index);
    std::expected<void, std::error_code> flush();

    const std::vector<RollbackEntry>& entries() const { return entries_; }
    const JournalHeader& header() const { return header_; }
    const std::filesystem::path& path() const { return path_; }
    const FileHandle& file() const { return file_; }

    // Turns the journal into the snapshot with this identifier and label (the identifier followed by "_2", …
    // when taken) and removes it; gives the identifier written. With no entries the journal is just removed.
    std::expected<std::string, std::string> seal(const std::string& id, const std::string& action_label);
    // Removes a journal whose operation placed nothing, or whose snapshot is on disk.
    std::error_code discard();

  private:
    Journal(std::filesystem::path path, FileHandle file, JournalHeader header)
        : path_(std::move(path)), file_(std::move(file)), header_(std::move(header)) {}
    std::expected<void, std::error_code> append(const std::string& line);

    std::filesystem::path path_;
    FileHandle file_;
    JournalHeader header_;
    std::vector<RollbackEntry> entries_;
    std::size_t size_ = 0;                   // the bytes of the complete lines written
    std::optional<std::error_code> broken_;  // a line that failed and could not be cut off again
};

// Turns every journal in folder into a snapshot holding the entries it recorded, labelled with the number of
// those entries, and removes it; a journal whose snapshot was already written is only removed. The caller
// holds the operation lock. A journal that cannot be turned into a snapshot (a full disk) stays for later.
void recover_journals(const std::filesystem::path& folder);

// The same, when the operation lock is free (it never waits): the finder of snapshots runs it first.
void recover_unfinished_operations(const std::filesystem::path& folder);

// True for the names of journals.
bool is_journal_name(std::string_view name);

}  // namespace kernwell

#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/file_handle.h"
#include "core/records.h"
#include "operations/journal.h"
#include "operations/operation.h"
#include "operations/operation_lock.h"
#include "operations/snapshot_format.h"
#include "operations/snapshot_store.h"
#include "operations/source_file.h"
#include "operations/tally.h"
#include "scanner/inspect.h"

// The skeleton that extraction, archiving and sorting share: the operation lock, recovery of what a dead
// process left, the journal, copies placed in batches (filled without a name, flushed, then named with their
// entries recorded first) whose sources are deleted only after the batch's names and entries are on disk, and
// the same-file check before each delete.
namespace kernwell {

struct RunPlan {
    JournalHeader journal;
    std::filesystem::path root;  // the folder that receives the files, created when the first one comes
    bool move = false;
    OperationProgress* progress = nullptr;
    // The most the snapshot's text may hold: files beyond it are not touched, so that the record stays
    // readable.
    std::size_t record_limit = kMaxSnapshotBytes;
};

// A source opened and inspected from the descriptor that the copy will read.
struct InspectedSource {
    SourceFile file;
    FontRecord record;
};

// Reads the opened file once and inspects those bytes.
std::expected<FontRecord, std::error_code> inspect_source(const SourceFile& file, const std::string& path,
                                                          ReadBuffer& buffer);
// True when the font must stay where it is: its record, its path as given, or where its file really lies.
bool source_must_stay(const SourceFile& file, const FontRecord& record, const std::string& path);

// The operation lock for a command that writes no snapshot (a permanent removal), or the refusal text.
std::expected<OperationLock, std::string> take_operation_lock();

class RecordedRun {
  public:
    // Takes the lock and opens the journal before anything is touched; the refusal text otherwise.
    static std::expected<RecordedRun, std::string> start(RunPlan plan);

    RecordedRun(RecordedRun&&) = default;
    RecordedRun& operator=(RecordedRun&&) = delete;
    ~RecordedRun();

    // Opens and inspects path; a failure is counted (with its note), and so is a protected font that cannot
    // be opened.
    std::optional<InspectedSource> open(const std::string& path, Tally& tally);
    static bool must_stay(const InspectedSource& source, const std::string& path) {
        return source_must_stay(source.file, source.record, path);
    }

    // Copies the source into root/relative; the copy takes a free name once its batch's content is on disk,
    // recorded just before, and a move's source is deleted once those names are on disk too. Counts the
    // outcome in tally when the batch settles.
    void place(InspectedSource source, const std::filesystem::path& relative,
               const std::string& original_path, Tally& tally);
    // False once the journal could not be written: no further file may be placed.
    bool recording() const { return recording_; }

    // Finishes the last batch and turns the journal into the snapshot, labelled with the number of files it
    // holds; gives its identifier, or nothing (with a note saying why when files were placed).
    std::optional<std::string> finish(const std::string& id, Tally& tally);

  private:
    struct Pending {
        SourceFile source;
        std::string original_path;
        std::filesystem::path target_folder;
        const FileHandle* folder;
        std::optional<UnnamedCopy> copy;  // nothing once named or given up
        std::size_t entry = 0;            // the journal entry, once named
        std::filesystem::path target;     // the file written, once named
    };

    RecordedRun(OperationLock lock, Journal journal, RunPlan plan)
        : lock_(std::move(lock)),
          journal_(std::move(journal)),
          plan_(std::move(plan)),
          record_bytes_(snapshot_frame_bytes(plan_.journal.destination_dir)) {}
    std::expected<const FileHandle*, std::string> folder_for(const std::filesystem::path& relative);
    std::error_code flush_copies();
    bool flush_names();
    // Names the batch's copies; the items of a move that got a name stay in pending_.
    void name_batch(Tally& tally);
    void settle_batch(Tally& tally);
    void settle_source(Pending& item, bool durable, Tally& tally);

    std::optional<OperationLock> lock_;
    std::optional<Journal> journal_;
    RunPlan plan_;
    std::optional<FileHandle> root_;
    std::map<std::filesystem::path, FileHandle> folders_;
    std::vector<Pending> pending_;
    std::size_t pending_bytes_ = 0;
    // Closes the last batch's sources; the last close of a deleted file frees its blocks, which takes a
    // while.
    std::jthread releasing_;
    bool recording_ = true;
    std::size_t record_bytes_ = 0;
    std::size_t read_only_failures_ = 0;  // copies the destination refused as read-only  // the snapshot's
                                          // text as it stands, an upper bound
    std::unique_ptr<ReadBuffer> buffer_ = std::make_unique<ReadBuffer>();
};

}  // namespace kernwell

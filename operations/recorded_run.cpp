/*
 * Copies or moves fonts in batches while a journal records each new name for undo. A run starts by
 * taking the lock and creating the journal; open then reads and inspects a source, and place fills
 * a copy that has no name yet and queues it in pending_. settle_batch flushes the queued content,
 * records and links the names, flushes those together with the journal, and then deletes the
 * sources of a move. That order means a source goes only after its copy and its undo entry are on
 * disk. finish settles the last batch and seals the journal, and the destructor does so for a run
 * that ended without it.
 */
#include "operations/recorded_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/core.h>

#include "core/file_status.h"
#include "core/locations.h"
#include "core/os_error.h"
#include "core/text.h"
#include "operations/folder_handle.h"
#include "operations/protection_guard.h"
#include "operations/transfer.h"
#include "scanner/protection.h"

namespace kernwell {
namespace {

// The path from the working folder, without "." and ".." and without a trailing separator.
std::filesystem::path absolute_clean(const std::filesystem::path& path) {
    std::error_code error;
    // Purely lexical: "/a/b/../c/" becomes "/a/c/" and then "/a/c", and links are not followed.
    // The loop's size test keeps "/" itself from becoming empty.
    auto absolute = std::filesystem::absolute(path, error).lexically_normal();
    if (error) return path;
    std::string text = absolute.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Copies are flushed, named and their sources deleted in batches of this many files (or bytes). Each waiting
// file holds three descriptors, which keeps a batch well inside the usual limit of 1,024.
constexpr std::size_t kBatchFiles = 256;
// Tested after a file has joined the batch, so a batch can exceed this by the size of its last
// file.
constexpr std::size_t kBatchBytes = 128u << 20;

std::string refusal(const std::error_code& error) {
    return fmt::format("Cannot record this operation for undo, so nothing was changed: {}",
                       os_error_text(error));
}

// Reads through the descriptor at explicit offsets, which leaves the file position alone. The span
// points into buffer, so it holds until the buffer is used for the next file.
std::expected<std::span<const std::uint8_t>, std::error_code> read_all(const SourceFile& source,
                                                                       ReadBuffer& buffer) {
    // The size the file had when opened: a file that grows meanwhile fails the same-file check anyway.
    const auto size = static_cast<std::size_t>(source.status().st_size);
    std::uint8_t* data = buffer.room(size, 0);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(source.file().get(), data + done, size - done, static_cast<off_t>(done));
        if (n < 0) {
            // A signal interrupted the read before any data came; the same range is asked for
            // again.
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error());
        }
        // The file became shorter than it was when opened; the span then covers just the bytes
        // that were read.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return std::span<const std::uint8_t>(data, done);
}

// The first folder on the way to path that is a link leading nowhere.
std::optional<std::filesystem::path> dangling_link_on_way(const std::filesystem::path& path) {
    std::filesystem::path on_way;
    for (const auto& part : path) {
        on_way /= part;
        std::error_code error;
        // symlink_status looks at the link itself while exists follows it, so the pair is true
        // just for a link whose target is missing. For "/a/b/c" the parts tried are "/", "/a",
        // "/a/b" and "/a/b/c".
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(on_way, error)) &&
            !std::filesystem::exists(on_way, error))
            return on_way;
    }
    return std::nullopt;
}

// Creates the folder if needed, takes the lock in it and then recovers journals left there. An
// error returned from here means that no font has been touched yet.
std::expected<OperationLock, std::string> lock_snapshot_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A dangling link occupies the name although no folder can be reached through it, which shows
    // up as "file exists". The message then names the link; without such a link the general
    // refusal below applies.
    if (error == std::errc::file_exists)
        if (const auto link = dangling_link_on_way(folder)) {
            std::error_code unread;
            return std::unexpected(fmt::format(
                "Cannot record this operation for undo, so nothing was changed: the snapshot folder's path "
                "goes through {}, a link to {}, which does not exist",
                path_text(*link), path_text(std::filesystem::read_symlink(*link, unread))));
        }
    if (error) return std::unexpected(refusal(error));
    auto lock = OperationLock::take(folder);
    if (!lock) {
        // Someone else holds the lock, which gets the busy text instead of a failure to record.
        if (lock.error() == std::errc::resource_unavailable_try_again)
            return std::unexpected(std::string(kBusyText));
        return std::unexpected(refusal(lock.error()));
    }
    // Has to follow the lock: a run creates its journal under it and lets go after sealing, so a
    // journal found now belongs to no run still at work.
    recover_journals(folder);
    return std::move(*lock);
}

}  // namespace

// Builds the record from the bytes of the opened file instead of opening the path again, so the
// record and the later copy come from the same file even if the path is replaced in between.
std::expected<FontRecord, std::error_code> inspect_source(const SourceFile& file, const std::string& path,
                                                          ReadBuffer& buffer) {
    FontRecord record;
    const std::filesystem::path source(path);
    record.path = path_text(source);
    record.file_name = source.filename().native();
    auto bytes = read_all(file, buffer);
    if (!bytes) return std::unexpected(bytes.error());
    inspect_content(record, source, *bytes);
    return record;
}

bool source_must_stay(const SourceFile& file, const FontRecord& record, const std::string& path) {
    if (must_stay_in_place(record, path)) return true;
    // The path may lead elsewhere by now, so the opened file's own location is tested too. If that
    // location cannot be found, the answer is to leave the font in place.
    const auto real = file.real_path();
    return !real || protection_reason(*real, record.family_name).has_value();
}

// Takes the same lock as RecordedRun::start but creates no journal, so its holder and a recorded
// run exclude each other.
std::expected<OperationLock, std::string> take_operation_lock() {
    if (auto problem = home_problem()) return std::unexpected(*problem);
    return lock_snapshot_folder(snapshot_dir());
}

// Each step that can refuse comes before the first source is opened. The lock moves into the
// returned run and is held until finish or destruction.
std::expected<RecordedRun, std::string> RecordedRun::start(RunPlan plan) {
    if (auto problem = home_problem()) return std::unexpected(*problem);
    const auto folder = snapshot_dir();
    auto lock = lock_snapshot_folder(folder);
    if (!lock) return std::unexpected(lock.error());
    // Made absolute once, so a later change of the working folder cannot split the run over two
    // places.
    plan.root = absolute_clean(plan.root);
    plan.journal.destination_dir = path_text(absolute_clean(plan.journal.destination_dir));
    auto journal = Journal::create(folder, plan.journal);
    if (!journal) return std::unexpected(refusal(journal.error()));
    // A folder that cannot take the snapshot at the end must refuse before the first source goes.
    if (auto error = check_snapshot_placing(folder)) {
        // The journal was created above, so this refusal has to drop it again; the earlier ones
        // had none.
        journal->discard();
        return std::unexpected(fmt::format(
            "Cannot record this operation for undo, so nothing was changed: the snapshot folder {} cannot "
            "hold a snapshot ({})",
            path_text(folder), os_error_text(error)));
    }
    return RecordedRun(std::move(*lock), std::move(*journal), std::move(plan));
}

RecordedRun::~RecordedRun() {
    // finish empties journal_, so a finished run has nothing left to seal.
    if (!journal_) return;
    // An operation that ended without finish (an early refusal) still seals what it recorded.
    Tally ignored(0);
    // Files still waiting are carried through, not dropped: they get their names and, in a move,
    // their sources are deleted. The results go to a tally that nobody reads.
    settle_batch(ignored);
    const auto count = journal_->entries().size();
    // No id was handed over by finish, so the journal's own recovery id is used. The label is put
    // together around the number of entries, for example "Moved ", 3 and " fonts".
    journal_->seal(journal_->header().recovery_id, fmt::format("{}{}{}", journal_->header().label_before,
                                                               count, journal_->header().label_after));
}

std::optional<InspectedSource> RecordedRun::open(const std::string& path, Tally& tally) {
    const std::filesystem::path source(path);
    // A path listed twice: the first move finishes before the second looks, which then finds nothing.
    if (const auto status = file_status(source)) {
        // Compares device and inode instead of the text, so another spelling of the path or a hard
        // link to a waiting file matches as well.
        const auto same = [&](const Pending& item) {
            return item.source.status().st_dev == status->st_dev &&
                   item.source.status().st_ino == status->st_ino;
        };
        if (std::any_of(pending_.begin(), pending_.end(), same)) settle_batch(tally);
    }
    if (!path_exists(source)) {
        tally.failed();
        return std::nullopt;
    }
    if (!usable_file_name(source.filename().native())) {
        tally.failed(std::string("Invalid source filename"));
        return std::nullopt;
    }
    // Undo could only give it back under a replaced name.
    if (!is_valid_utf8(path)) {
        tally.failed(fmt::format("Invalid source path (a folder name is not UTF-8): {}", path_text(source)));
        return std::nullopt;
    }
    auto file = SourceFile::open(source);
    if (!file) {
        // A source that cannot be opened may still be a protected font; it is then counted as
        // skipped and not as a failed copy.
        if (must_stay_in_place(inspect_font(source), path))
            tally.skipped_protected();
        else
            tally.failed(fmt::format("Copy failed for {}: {}", path, os_error_text(file.error())));
        return std::nullopt;
    }
    auto record = inspect_source(*file, path, *buffer_);
    if (!record) {
        tally.failed(fmt::format("Copy failed for {}: {}", path, os_error_text(record.error())));
        return std::nullopt;
    }
    return InspectedSource{std::move(*file), std::move(*record)};
}

// Returns the open handle of a destination folder, creating it on first use. Waiting files keep
// this pointer until their batch is named, so entries of folders_ must neither move nor be erased
// before that.
std::expected<const FileHandle*, std::string> RecordedRun::folder_for(const std::filesystem::path& relative) {
    const auto full = relative.empty() ? plan_.root : plan_.root / relative;
    auto cannot = [&](const std::string& reason) {
        return std::unexpected(
            fmt::format("Cannot create destination directory {}: {}", path_text(full), reason));
    };
    // The root is opened for the first file that is placed, so a run that places none does not
    // create it.
    if (!root_) {
        std::error_code error;
        std::filesystem::create_directories(plan_.root, error);
        if (error) return cannot(os_error_text(error));
        auto root = open_folder(plan_.root);
        if (!root) return cannot(os_error_text(root.error()));
        // Tests where the opened folder really lies, which a link in plan_.root could hide. root_
        // is set after this test, so a refused root is tested again for the next file.
        const auto real = real_path_of(*root);
        if (!real || protection_reason(*real + "/", std::nullopt))
            return cannot("it lies inside a protected system font folder");
        root_ = std::move(*root);
    }
    if (relative.empty()) return &*root_;
    if (auto found = folders_.find(relative); found != folders_.end()) return &found->second;
    // Goes on from the root's handle, not from its path, so the subfolders belong to the root that
    // was tested above.
    auto opened = open_subfolders(*root_, relative, true);
    if (!opened) return cannot(os_error_text(opened.error()));
    return &folders_.emplace(relative, std::move(*opened)).first->second;
}

// Fills a copy in the destination folder and queues it. The copy has no name and the source is
// untouched until the batch is settled, so a failure here leaves nothing to undo.
void RecordedRun::place(InspectedSource source, const std::filesystem::path& relative,
                        const std::string& given_path, Tally& tally) {
    // Undo takes only absolute paths: a relative one is recorded from where it was given.
    const std::string original_path =
        given_path.starts_with('/') ? given_path : absolute_clean(given_path).native();
    auto folder = folder_for(relative);
    if (!folder) return tally.failed(folder.error());
    auto copy = UnnamedCopy::fill(source.file.file(), source.file.status(), **folder);
    if (!copy) {
        // Counted as well as reported, because finish sums up the read-only failures in one note.
        if (copy.error() == std::errc::read_only_file_system) ++read_only_failures_;
        return tally.failed(
            fmt::format("Copy failed for {}: {}", original_path, os_error_text(copy.error())));
    }
    // The disk starts writing the copy now, while the next files are read, so the batch's flush waits less.
    ::sync_file_range(copy->file().get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    pending_bytes_ += static_cast<std::size_t>(source.file.status().st_size);
    // The 0 and the empty path stand in for the journal entry and the final target, which
    // name_batch fills in once the name is known.
    pending_.push_back({std::move(source.file),
                        original_path,
                        relative.empty() ? plan_.root : plan_.root / relative,
                        *folder,
                        std::move(*copy),
                        0,
                        {}});
    if (pending_.size() >= kBatchFiles || pending_bytes_ >= kBatchBytes) settle_batch(tally);
}

// The batch's content on disk before any of its copies takes a name.
std::error_code RecordedRun::flush_copies() {
    // A name that reached the disk before its content could lead to an empty file after a power
    // cut. One call for the whole batch replaces a flush per file.
    std::vector<int> copies;
    for (const auto& item : pending_) copies.push_back(item.copy->file().get());
    return sync_file_systems(copies);
}

// The names, every folder made on the way to them and the journal on disk: only then may the batch's sources
// go. One syncfs per file system covers them all, the folders between root and a leaf too.
bool RecordedRun::flush_names() {
    // root_ is set whenever this runs, since a file gets into pending_ only after folder_for has
    // opened the root.
    std::vector<int> places{root_->get(), journal_->file().get()};
    for (const auto& [relative, folder] : folders_) places.push_back(folder.get());
    // An empty error code means success, so the negation returns true when everything was flushed.
    return !sync_file_systems(places);
}

// Gives the flushed copies their names, each with its journal entry. Afterwards pending_ holds
// just the moved files whose sources still wait for deletion; failed files and plain copies have
// left it.
void RecordedRun::name_batch(Tally& tally) {
    const std::error_code unflushed = flush_copies();
    std::vector<Pending> named;
    for (auto& item : pending_) {
        if (!recording_) break;  // the files after one that could not be recorded are not touched
        // Without flushed content no copy gets a name: the whole batch fails and its sources stay.
        if (unflushed) {
            tally.failed(fmt::format("Copy failed for {}: {}", item.original_path, os_error_text(unflushed)));
            continue;
        }
        std::error_code journal_error;
        bool record_full = false;
        std::size_t entry_bytes = 0;
        // Two callbacks for link_under_free_name: the first records a candidate name and returns
        // false if it cannot, the second takes the last entry back. Both report the cause through
        // the variables above, which start afresh for each file.
        const NameRecorder recorder{[&](const std::string& name) {
                                        const RollbackEntry entry{item.original_path,
                                                                  path_text(item.target_folder / name),
                                                                  !plan_.move};
                                        entry_bytes = entry_text_bytes(entry);
                                        // Tested before the entry is added. With a limit of 1,000
                                        // and 950 bytes used, an entry of 50 still fits and one of
                                        // 60 is refused.
                                        if (record_bytes_ + entry_bytes > plan_.record_limit) {
                                            record_full = true;
                                            return false;
                                        }
                                        auto added = journal_->add(entry);
                                        if (!added) journal_error = added.error();
                                        if (added) record_bytes_ += entry_bytes;
                                        return added.has_value();
                                    },
                                    [&] {
                                        auto withdrawn = journal_->retract_last();
                                        if (!withdrawn) journal_error = withdrawn.error();
                                        // entry_bytes still holds the size of the entry added
                                        // last, so a retraction has to come before the next add.
                                        if (withdrawn) record_bytes_ -= entry_bytes;
                                        return withdrawn.has_value();
                                    }};
        auto name =
            link_under_free_name(*item.copy, *item.folder,
                                 std::filesystem::path(item.original_path).filename().native(), &recorder);
        item.copy.reset();  // named, or gone without a trace
        if (!name) {
            // Both flags are looked at before name.error(), since they tell a refusal by the
            // recorder from an error of the file system. They also end the recording, while the
            // errors further down concern this one file and the loop goes on.
            if (record_full) {
                recording_ = false;
                tally.failed(fmt::format(
                    "The undo record of this operation is full, so {} and the files after it were "
                    "not touched; run the operation again for them.",
                    item.original_path));
            } else if (journal_error) {
                recording_ = false;
                tally.failed(
                    fmt::format("Could not record {} for undo ({}), so it and the files after it were "
                                "not touched.",
                                item.original_path, os_error_text(journal_error)));
            } else if (name.error() == std::errc::invalid_argument ||
                       name.error() == std::errc::illegal_byte_sequence) {
                tally.failed(fmt::format(
                    "Copy failed for {}: the destination's file system does not accept the "
                    "name {} ({})",
                    item.original_path, std::filesystem::path(item.original_path).filename().native(),
                    os_error_text(name.error())));
            } else {
                if (name.error() == std::errc::read_only_file_system) ++read_only_failures_;
                tally.failed(
                    fmt::format("Copy failed for {}: {}", item.original_path, os_error_text(name.error())));
            }
            continue;
        }
        item.target = item.target_folder / *name;
        // A plain copy has no source to delete, so it is reported here and does not stay in the
        // batch.
        if (!plan_.move) {
            tally.transferred(item.original_path, Transfer{TransferOutcome::Copied, item.target});
            continue;
        }
        // The entry just added is the last one, so with three entries this is 2. settle_source
        // needs it if the source has to be kept.
        item.entry = journal_->entries().size() - 1;
        named.push_back(std::move(item));
    }
    pending_ = std::move(named);
}

// Empties pending_ in order: content flushed, names recorded and linked, names and journal
// flushed, sources deleted. An empty batch returns at once, so calling this again does no harm.
void RecordedRun::settle_batch(Tally& tally) {
    if (pending_.empty()) return;
    pending_bytes_ = 0;
    name_batch(tally);
    if (pending_.empty()) return;
    // A failed flush is no reason to stop: the copies keep their names and every source of the
    // batch stays.
    const bool durable = flush_names();
    if (plan_.progress && plan_.progress->before_sources_deleted) plan_.progress->before_sources_deleted();
    for (auto& item : pending_) settle_source(item, durable, tally);
    if (!durable)
        tally.add_note(fmt::format(
            "The copies could not be flushed to disk, so {} sources were kept in place.", pending_.size()));
    // Waits for the previous release first; assigning straight away would start the new thread
    // before the old one was joined.
    if (releasing_.joinable()) releasing_.join();
    // Closing the files can take time, so it happens on a thread that owns the old batch while the
    // next one is filled.
    releasing_ = std::jthread([done = std::move(pending_)]() mutable { done.clear(); });
    pending_.clear();
}

// Deletes one named copy's source, or keeps it with the note that says why.
void RecordedRun::settle_source(Pending& item, bool durable, Tally& tally) {
    const auto moved = [&] { tally.transferred(item.original_path, {TransferOutcome::Moved, item.target}); };
    const auto kept = [&] {
        // The entry was recorded as a move, so undo must learn that the source still exists. If
        // that cannot be noted the recording ends, and testing recording_ keeps the note from
        // appearing again for the rest of the batch.
        if (auto noted = journal_->keep_source(item.entry); !noted && recording_) {
            recording_ = false;
            tally.add_note(
                fmt::format("The undo record could not note that {} was kept ({}), so no further "
                            "file was touched.",
                            item.original_path, os_error_text(noted.error())));
        }
        tally.transferred(item.original_path, {TransferOutcome::CopiedFallback, item.target});
    };
    if (!durable) return kept();
    const auto removed = item.source.remove_if_unchanged();
    // There are three results: true means deleted, false means the file changed since it was
    // opened, and an error means the deletion failed.
    if (removed && *removed) return moved();
    if (!removed) {
        const auto error = removed.error();
        // Missing permission tends to affect many files at once, so these are counted instead of
        // getting a note each.
        if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
            tally.kept_by_permissions();
        } else {
            tally.capped_note(
                fmt::format("{} could not be deleted ({}), so it was left in place; the copy "
                            "holds its content.",
                            item.original_path, os_error_text(error)));
        }
        return kept();
    }
    tally.capped_note(
        fmt::format("{} changed while it was being moved, so it was left in place; the copy "
                    "holds the content that was read.",
                    item.original_path));
    kept();
}

// Returns what sealing gives back, or nothing in two cases: no entry was recorded, or sealing
// failed, which adds a note to the tally.
std::optional<std::string> RecordedRun::finish(const std::string& id, Tally& tally) {
    settle_batch(tally);
    if (read_only_failures_ > 0)
        tally.add_note(
            fmt::format("The destination {} refused to be written (it is read-only), so {} files "
                        "were not copied; their sources were not touched.",
                        path_text(plan_.root), read_only_failures_));
    auto journal = std::move(journal_);
    // Moving from journal_ need not leave it empty; the reset is what tells the destructor that
    // the run is finished.
    journal_.reset();
    if (journal->entries().empty()) {
        journal->discard();
        lock_.reset();
        return std::nullopt;
    }
    const auto& header = journal->header();
    auto sealed = journal->seal(
        id, fmt::format("{}{}{}", header.label_before, journal->entries().size(), header.label_after));
    // Released after sealing, so that the next holder of the lock does not come upon a journal
    // still being sealed.
    lock_.reset();
    if (sealed) return *sealed;
    tally.add_note(
        fmt::format("The undo record could not be written ({}); it stays in {} and becomes the "
                    "snapshot the next time Kernwell runs.",
                    sealed.error(), path_text(journal->path())));
    return std::nullopt;
}

}  // namespace kernwell

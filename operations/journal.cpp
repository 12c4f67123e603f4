/*
 * Records an operation as JSON lines in an append-only file and turns that record into a snapshot,
 * either when the operation seals it or when recovery finds it later. The writing side appends a
 * line for each change and keeps the same state in entries_, from which the snapshot is made. The
 * reading side replays the lines one by one into a JournalContent, so both sides must agree on the
 * keys and on the meaning of each line. Recovery removes a journal when it holds no entries or
 * when its snapshot is in place.
 */
#include "operations/journal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include <fmt/core.h>

#include "core/bounded_read.h"
#include "core/clock.h"
#include "core/durable_io.h"
#include "core/durable_steps.h"
#include "core/file_status.h"
#include "core/folder_listing.h"
#include "core/json_form.h"
#include "core/text.h"
#include "operations/folder_handle.h"
#include "operations/operation_lock.h"
#include "operations/snapshot_store.h"

namespace kernwell {
namespace {

constexpr std::string_view kPrefix = "unfinished-";
constexpr std::string_view kSuffix = ".journal";
// Well beyond any real operation; a crafted journal cannot make recovery read without end.
constexpr std::size_t kMaxJournalBytes = 256u << 20;

// The newline marks the line as complete. JSON escapes newlines inside strings, so a path
// containing one cannot split the line.
std::string line_of(const Json& value) { return compact_json(value) + "\n"; }

// The keys must match those entry_of looks for; a line it cannot read ends the replay.
Json entry_json(const RollbackEntry& entry) {
    return Json{{"entry", Json{{"original_path", entry.original_path},
                               {"moved_to_path", entry.moved_to_path},
                               {"was_copy", entry.was_copy}}}};
}

// What a journal file says, as far as it can be trusted.
struct JournalContent {
    JournalHeader header;
    std::vector<RollbackEntry> entries;
    // The snapshot's name without ".json"; empty when no sealed line was read.
    std::optional<std::string> sealed_as;
};

std::optional<std::string> text_at(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<JournalHeader> header_of(const Json& line) {
    // The presence of the key marks the header; its value is not compared.
    if (!line.is_object() || !line.contains("journal")) return std::nullopt;
    auto id = text_at(line, "recovery_id");
    auto before = text_at(line, "label_before");
    auto after = text_at(line, "label_after");
    auto destination = text_at(line, "destination_dir");
    if (!id || !before || !after || !destination) return std::nullopt;
    return JournalHeader{*id, *before, *after, *destination};
}

std::optional<RollbackEntry> entry_of(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto original = text_at(value, "original_path");
    auto moved = text_at(value, "moved_to_path");
    const auto copy = value.find("was_copy");
    if (!original || !moved || copy == value.end() || !copy->is_boolean()) return std::nullopt;
    return RollbackEntry{*original, *moved, copy->get<bool>()};
}

// Applies one line; false at a line that cannot be understood, where reading stops.
bool apply(const Json& line, JournalContent& content) {
    if (!line.is_object()) return false;
    if (const auto entry = line.find("entry"); entry != line.end()) {
        auto parsed = entry_of(*entry);
        if (!parsed) return false;
        content.entries.push_back(std::move(*parsed));
        return true;
    }
    if (line.contains("retract")) {
        // Replays retract_last: entries a, b, c followed by one retract leave a and b. With no
        // entries the line has no effect and reading goes on.
        if (!content.entries.empty()) content.entries.pop_back();
        return true;
    }
    if (const auto kept = line.find("kept"); kept != line.end()) {
        // The index counts entries as they stand at this line, after earlier withdrawals. Negative
        // and fractional numbers fail the first test, an index past the end the second.
        if (!kept->is_number_unsigned() || kept->get<std::size_t>() >= content.entries.size()) return false;
        content.entries[kept->get<std::size_t>()].was_copy = true;
        return true;
    }
    if (auto sealed = text_at(line, "sealed")) {
        content.sealed_as = std::move(*sealed);
        return true;
    }
    return false;
}

// The header and the entries of the complete, readable lines; nothing when even the header is missing.
std::optional<JournalContent> read_journal(const std::string& text) {
    std::optional<JournalContent> content;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) break;  // a torn last line
        // The last argument turns exceptions off: a malformed line gives a discarded value, tested
        // below, instead of a throw.
        const auto line = Json::parse(text.begin() + static_cast<std::ptrdiff_t>(start),
                                      text.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
        start = end + 1;
        if (line.is_discarded()) break;
        // The first line has to be the header; without it there is no identifier or label to build
        // a snapshot from.
        if (!content) {
            auto header = header_of(line);
            if (!header) return std::nullopt;
            content = JournalContent{std::move(*header), {}, std::nullopt};
            continue;
        }
        // Stopping here keeps what was applied before: two good entries and then a bad line give
        // two entries.
        if (!apply(line, *content)) break;
    }
    return content;
}

void remove_journal(const std::filesystem::path& path) {
    // The folder is flushed so that the removal itself lasts; after a failed unlink there is
    // nothing to flush.
    if (durable_io().unlinkat(AT_FDCWD, path.c_str(), 0) == 0) flush_folder(path.parent_path());
}

void recover_one(const std::filesystem::path& folder, const std::filesystem::path& path) {
    // One that is unreadable or larger than any operation writes stays as it is: it may be all that is left.
    const auto text = read_regular_file(path, kMaxJournalBytes);
    if (!text) return;
    const auto content = read_journal(*text);
    if (!content || content->entries.empty()) {
        // Torn before its header was on disk, or nothing recorded: nothing was touched on its behalf.
        remove_journal(path);
        return;
    }
    // The sealed line is written before the snapshot gets its name, so the line alone proves
    // nothing; the file must be there too. If it is not, the entries are turned into a snapshot
    // below.
    if (content->sealed_as && link_status(folder / (*content->sealed_as + ".json"))) {
        remove_journal(path);
        return;
    }
    const auto& header = content->header;
    // The label is built from the entries left after the replay, as in "Extract " + 2 + " fonts to
    // Glyphdock". The time is that of the recovery.
    RollbackSnapshot snapshot{
        header.recovery_id,
        fmt::format("{}{}{}", header.label_before, content->entries.size(), header.label_after),
        local_rfc3339_now(), header.destination_dir, content->entries};
    // The snapshot's name is on disk once this succeeds; only then may the journal go.
    if (write_snapshot(std::move(snapshot), folder)) remove_journal(path);
}

}  // namespace

bool is_journal_name(std::string_view name) {
    // The strict comparison asks for at least one character between the two parts, so
    // "unfinished-.journal" is no journal name.
    return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
           name.ends_with(kSuffix);
}

std::expected<Journal, std::error_code> Journal::create(const std::filesystem::path& folder,
                                                        const JournalHeader& header) {
    std::string name = (folder / fmt::format("{}XXXXXX{}", kPrefix, kSuffix)).native();
    // mkostemps replaces the X's inside name itself, which then holds the real path. O_APPEND
    // matters after a failed write: once the file is cut back, the next line lands at its new end
    // and not at the old offset.
    FileHandle file(::mkostemps(name.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC | O_APPEND));
    if (!file.valid()) return std::unexpected(last_os_error());
    Journal journal(name, std::move(file), header);
    const Json first{{"journal", 1},
                     {"recovery_id", header.recovery_id},
                     {"label_before", header.label_before},
                     {"label_after", header.label_after},
                     {"destination_dir", header.destination_dir}};
    auto written = journal.append(line_of(first));
    // The header's bytes are flushed first, then the folder entry; only when both succeed does the
    // caller get a journal.
    if (written) written = journal.flush();
    if (written)
        if (const auto unflushed = flush_folder(folder)) written = std::unexpected(unflushed);
    if (!written) {
        // No half-created journal is left behind when any of the steps above failed.
        durable_io().unlinkat(AT_FDCWD, name.c_str(), 0);
        return std::unexpected(written.error());
    }
    return journal;
}

std::expected<void, std::error_code> Journal::append(const std::string& line) {
    if (broken_) return std::unexpected(*broken_);
    // Checked before the first byte is written, so a refused line leaves the file unchanged and
    // the journal usable.
    if (size_ + line.size() > kMaxJournalBytes)
        return std::unexpected(std::make_error_code(std::errc::file_too_large));
    auto written = write_all(file_.get(), line);
    if (written) {
        // Grows only by complete lines, so it is the length a failed write is cut back to: with
        // 150 bytes counted and 10 of the next line written, the file returns to 150.
        size_ += line.size();
        return written;
    }
    // A line cut short would end what recovery reads: it is cut off again, or nothing more is written.
    if (::ftruncate(file_.get(), static_cast<off_t>(size_)) != 0) broken_ = written.error();
    return written;
}

std::expected<void, std::error_code> Journal::add(const RollbackEntry& entry) {
    auto written = append(line_of(entry_json(entry)));
    // Added only after the line is written, so entries_ never holds an entry that the file lacks.
    if (written) entries_.push_back(entry);
    return written;
}

std::expected<void, std::error_code> Journal::retract_last() {
    // Nothing to withdraw counts as success, and no line is written.
    if (entries_.empty()) return {};
    auto written = append(line_of(Json{{"retract", true}}));
    if (written) entries_.pop_back();
    return written;
}

std::expected<void, std::error_code> Journal::keep_source(std::size_t index) {
    // The source stays whatever the journal says; a record that cannot say it is refused further entries.
    entries_.at(index).was_copy = true;
    return append(line_of(Json{{"kept", index}}));
}

std::expected<void, std::error_code> Journal::flush() {
    // fdatasync covers the file's content and the size needed to read it, but not its folder
    // entry, which create has flushed already.
    if (durable_io().fdatasync(file_.get()) != 0) return std::unexpected(last_os_error());
    return {};
}

std::expected<std::string, std::string> Journal::seal(const std::string& id,
                                                      const std::string& action_label) {
    if (entries_.empty()) {
        discard();
        // An empty identifier with success tells the caller that no snapshot was written.
        return std::string();
    }
    RollbackSnapshot snapshot{id, action_label, local_rfc3339_now(), header_.destination_dir, entries_};
    const auto folder = path_.parent_path();
    // The callback gets the name chosen for the snapshot and succeeds only if the sealed line is
    // both appended and flushed.
    auto written = write_snapshot(std::move(snapshot), folder, [this](const std::string& chosen) {
        return append(line_of(Json{{"sealed", chosen}})).has_value() && flush().has_value();
    });
    // The journal stays on disk with its entries, so recovery can still make the snapshot later.
    if (!written) return written;
    // The result is not needed: if the removal fails, recovery finds the sealed line and the
    // snapshot, and removes the journal then.
    discard();
    return written;
}

std::error_code Journal::discard() {
    // A second call does nothing, because the first one gave up the file handle.
    if (!file_.valid()) return {};
    file_ = FileHandle();
    if (durable_io().unlinkat(AT_FDCWD, path_.c_str(), 0) != 0) return last_os_error();
    return flush_folder(path_.parent_path());
}

void recover_journals(const std::filesystem::path& folder) {
    std::vector<std::string> names = folder_names(folder);
    std::erase_if(names, [](const std::string& name) { return !is_journal_name(name); });
    // Sorting makes the order of recovery independent of the order in which the folder lists its
    // names.
    std::sort(names.begin(), names.end());
    remove_unplaced_snapshots(folder);
    for (const auto& name : names) recover_one(folder, folder / name);
}

void recover_unfinished_operations(const std::filesystem::path& folder) {
    if (!is_folder(folder)) return;
    // A running operation recovered what it found before it began; it is left alone.
    auto lock = OperationLock::take(folder);
    // Without the lock nothing is touched and nothing is reported. When it is taken, it is held
    // until recovery has finished.
    if (lock) recover_journals(folder);
}

}  // namespace kernwell

#include "operations/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include <fmt/core.h>

#include "core/clock.h"
#include "core/file_status.h"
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

std::string line_of(const Json& value) { return compact_json(value) + "\n"; }

Json entry_json(const RollbackEntry& entry) {
    return Json{{"entry", Json{{"original_path", entry.original_path},
                               {"moved_to_path", entry.moved_to_path},
                               {"was_copy", entry.was_copy}}}};
}

std::expected<void, std::error_code> write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_os_error());
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void flush_folder(const std::filesystem::path& folder) {
    if (auto dir = open_folder(folder)) ::fsync(dir->get());
}

// What a journal file says, as far as it can be trusted.
struct JournalContent {
    JournalHeader header;
    std::vector<RollbackEntry> entries;
    std::optional<std::string> sealed_as;
};

std::optional<std::string> text_at(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<JournalHeader> header_of(const Json& line) {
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
        if (!content.entries.empty()) content.entries.pop_back();
        return true;
    }
    if (const auto kept = line.find("kept"); kept != line.end()) {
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

std::optional<std::string> read_journal_text(const std::filesystem::path& path) {
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string text;
    char buffer[1 << 14];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n == 0) return text;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxJournalBytes) return text;
    }
}

// The header and the entries of the complete, readable lines; nothing when even the header is missing.
std::optional<JournalContent> read_journal(const std::string& text) {
    std::optional<JournalContent> content;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) break;  // a torn last line
        const auto line = Json::parse(text.begin() + static_cast<std::ptrdiff_t>(start),
                                      text.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
        start = end + 1;
        if (line.is_discarded()) break;
        if (!content) {
            auto header = header_of(line);
            if (!header) return std::nullopt;
            content = JournalContent{std::move(*header), {}, std::nullopt};
            continue;
        }
        if (!apply(line, *content)) break;
    }
    return content;
}

void recover_one(const std::filesystem::path& folder, const std::filesystem::path& path) {
    const auto text = read_journal_text(path);
    if (!text) return;
    const auto content = read_journal(*text);
    if (!content || content->entries.empty()) {
        // Torn before its header was on disk, or nothing recorded: nothing was touched on its behalf.
        ::unlink(path.c_str());
        return;
    }
    if (content->sealed_as && link_status(folder / (*content->sealed_as + ".json"))) {
        ::unlink(path.c_str());
        return;
    }
    const auto& header = content->header;
    RollbackSnapshot snapshot{
        header.recovery_id,
        fmt::format("{}{}{}", header.label_before, content->entries.size(), header.label_after),
        local_rfc3339_now(), header.destination_dir, content->entries};
    if (write_snapshot(std::move(snapshot), folder)) {
        ::unlink(path.c_str());
        flush_folder(folder);
    }
}

}  // namespace

bool is_journal_name(std::string_view name) {
    return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
           name.ends_with(kSuffix);
}

std::expected<Journal, std::error_code> Journal::create(const std::filesystem::path& folder,
                                                        const JournalHeader& header) {
    std::string name = (folder / fmt::format("{}XXXXXX{}", kPrefix, kSuffix)).native();
    FileHandle file(::mkostemps(name.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC | O_APPEND));
    if (!file.valid()) return std::unexpected(last_os_error());
    Journal journal(name, std::move(file), header);
    const Json first{{"journal", 1},
                     {"recovery_id", header.recovery_id},
                     {"label_before", header.label_before},
                     {"label_after", header.label_after},
                     {"destination_dir", header.destination_dir}};
    auto written = journal.append(line_of(first));
    if (written) written = journal.flush();
    if (written && ::fsync(open_folder(folder).value_or(FileHandle()).get()) != 0)
        written = std::unexpected(last_os_error());
    if (!written) {
        ::unlink(name.c_str());
        return std::unexpected(written.error());
    }
    return journal;
}

std::expected<void, std::error_code> Journal::append(const std::string& line) {
    return write_all(file_.get(), line);
}

std::expected<void, std::error_code> Journal::add(const RollbackEntry& entry) {
    auto written = append(line_of(entry_json(entry)));
    if (written) entries_.push_back(entry);
    return written;
}

std::expected<void, std::error_code> Journal::retract_last() {
    if (!entries_.empty()) entries_.pop_back();
    return append(line_of(Json{{"retract", true}}));
}

std::expected<void, std::error_code> Journal::keep_source(std::size_t index) {
    entries_.at(index).was_copy = true;
    return append(line_of(Json{{"kept", index}}));
}

std::expected<void, std::error_code> Journal::flush() {
    if (::fdatasync(file_.get()) != 0) return std::unexpected(last_os_error());
    return {};
}

std::expected<std::string, std::string> Journal::seal(const std::string& id,
                                                      const std::string& action_label) {
    if (entries_.empty()) {
        discard();
        return std::string();
    }
    RollbackSnapshot snapshot{id, action_label, local_rfc3339_now(), header_.destination_dir, entries_};
    const auto folder = path_.parent_path();
    auto written = write_snapshot(std::move(snapshot), folder, [this](const std::string& chosen) {
        return append(line_of(Json{{"sealed", chosen}})).has_value() && flush().has_value();
    });
    if (!written) return written;
    discard();
    return written;
}

void Journal::discard() {
    if (!file_.valid()) return;
    ::unlink(path_.c_str());
    flush_folder(path_.parent_path());
    file_ = FileHandle();
}

void recover_journals(const std::filesystem::path& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get()))
        if (is_journal_name(entry->d_name)) names.emplace_back(entry->d_name);
    std::sort(names.begin(), names.end());
    remove_unplaced_snapshots(folder);
    for (const auto& name : names) recover_one(folder, folder / name);
}

void recover_unfinished_operations(const std::filesystem::path& folder) {
    if (!is_folder(folder)) return;
    // A running operation recovered what it found before it began; it is left alone.
    auto lock = OperationLock::take(folder);
    if (lock) recover_journals(folder);
}

}  // namespace kernwell

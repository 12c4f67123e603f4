/*
 * Copies a font file into a folder under a name that is still free, and for a move deletes the
 * source last. transfer_file drives the steps and link_under_free_name picks the name, with
 * try_name making each attempt and informing the recorder, if there is one. A failure up to and
 * including the linking comes back as error text; once the copy has its name, a failure only turns
 * the outcome into CopiedFallback, because the file has already arrived.
 */
#include "operations/transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include "core/clock.h"
#include "core/os_error.h"
#include "core/text.h"
#include "operations/folder_handle.h"
#include "operations/source_file.h"
#include "scanner/file_facts.h"

namespace kernwell {
namespace {

constexpr unsigned kMaxNumbered = 9999;

std::string copy_failed(const std::filesystem::path& source, const std::error_code& error) {
    return fmt::format("Copy failed for {}: {}", path_text(source), os_error_text(error));
}

// Does not follow links, so a dangling symbolic link counts as a taken name. A failed lookup of
// any kind reads as free, which leaves the decision to the link attempt.
bool name_taken(const FileHandle& folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Gives true when the copy was placed, false when the name was taken in the meantime and the next
// may be tried, and an error when the search must stop.
std::expected<bool, std::error_code> try_name(UnnamedCopy& copy, const std::string& name,
                                              const NameRecorder* recorder) {
    // The name is recorded before the link is made, so a name cannot appear in the folder without
    // having been recorded first.
    if (recorder && !recorder->record(name))
        return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    auto linked = copy.link_as(name);
    if (linked) return true;
    // The record is withdrawn after any failed link, before its cause is examined; if that fails
    // too, operation_canceled replaces the link's own error.
    if (recorder && !recorder->withdraw())
        return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    if (linked.error() == std::errc::file_exists) return false;
    return std::unexpected(linked.error());
}

}  // namespace

std::string numbered_name(const std::string& file_name, unsigned n) {
    const auto extension = file_extension(file_name);
    // An empty extension is treated like none, so "trailing." with 1 becomes "trailing_1" without
    // the dot, while "a.b.ttf" becomes "a.b_1.ttf".
    if (!extension || extension->empty()) return fmt::format("{}_{}", file_stem(file_name), n);
    return fmt::format("{}_{}.{}", file_stem(file_name), n, *extension);
}

bool usable_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && is_valid_utf8(name);
}

std::expected<std::string, std::error_code> link_under_free_name(UnnamedCopy& copy, const FileHandle& folder,
                                                                 const std::string& file_name,
                                                                 const NameRecorder* recorder) {
    // Zero stands for the unchanged name, so up to 10,000 names are tried: f.ttf, f_1.ttf and so
    // on to f_9999.ttf.
    for (unsigned n = 0; n <= kMaxNumbered; ++n) {
        std::string name = n == 0 ? file_name : numbered_name(file_name, n);
        // This look only spares the recorder names already known to be taken. Another process may
        // still take the name before the link, which is why a false from try_name moves on to the
        // next number.
        if (name_taken(folder, name)) continue;
        auto placed = try_name(copy, name, recorder);
        if (!placed) return std::unexpected(placed.error());
        if (*placed) return name;
    }
    // The last resort drops the extension, so f.ttf becomes something like f_1700000000000, and it
    // is tried once only: if that is taken as well, the result is file_exists.
    std::string name = fmt::format("{}_{}", file_stem(file_name), epoch_millis_now());
    auto placed = try_name(copy, name, recorder);
    if (!placed) return std::unexpected(placed.error());
    if (!*placed) return std::unexpected(std::make_error_code(std::errc::file_exists));
    return name;
}

std::expected<Transfer, std::string> transfer_file(const std::filesystem::path& source,
                                                   const std::filesystem::path& destination, bool move) {
    std::error_code error;
    // The destination is created before the source is looked at, so it exists even after a refusal
    // for a bad name or a missing source.
    std::filesystem::create_directories(destination, error);
    if (error)
        return std::unexpected(fmt::format("Cannot create destination directory {}: {}",
                                           path_text(destination), os_error_text(error)));
    const std::string name = source.filename().native();
    // A source of "/" has an empty last component and "/tmp/.." ends in "..", so neither could
    // name a copy.
    if (!usable_file_name(name)) return std::unexpected(std::string("Invalid source filename"));

    auto file = SourceFile::open(source);
    if (!file) return std::unexpected(copy_failed(source, file.error()));
    auto folder = open_folder(destination);
    if (!folder) return std::unexpected(copy_failed(source, folder.error()));
    auto copy = UnnamedCopy::fill(file->file(), file->status(), *folder);
    if (!copy) return std::unexpected(copy_failed(source, copy.error()));
    // The steps of a recorded batch, for a batch of one: content on disk, name, name on disk, source.
    if (const auto unflushed = sync_file_systems({copy->file().get()}))
        return std::unexpected(copy_failed(source, unflushed));
    auto linked = link_under_free_name(*copy, *folder, name);
    if (!linked) return std::unexpected(copy_failed(source, linked.error()));
    const auto target = destination / *linked;
    if (!move) return Transfer{TransferOutcome::Copied, target};
    // A returned error means the new name may not be on disk yet; deleting the source now could
    // lose the font in a crash, so it stays.
    if (sync_file_systems({folder->get()})) return Transfer{TransferOutcome::CopiedFallback, target};
    auto removed = file->remove_if_unchanged();
    // Both an error and a plain false keep the source, and the transfer still counts as
    // successful.
    if (!removed || !*removed) return Transfer{TransferOutcome::CopiedFallback, target};
    return Transfer{TransferOutcome::Moved, target};
}

}  // namespace kernwell

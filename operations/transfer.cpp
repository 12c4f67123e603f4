#include "operations/transfer.h"

#include <unistd.h>

#include <cerrno>

#include <fmt/core.h>

#include "core/clock.h"
#include "core/text.h"
#include "operations/file_copy.h"
#include "scanner/file_facts.h"

namespace kernwell {
namespace {

constexpr unsigned kMaxNumbered = 9999;

std::string copy_failed(const std::filesystem::path& source, const std::error_code& error) {
    return fmt::format("Copy failed for {}: {}", path_text(source), error.message());
}

bool usable_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && is_valid_utf8(name);
}

// Tries the plain name, then the numbered ones, then the time-stamped one, each created exclusively.
std::expected<std::filesystem::path, std::error_code> copy_under_free_name(
    const FileHandle& source, const std::filesystem::path& destination, const std::string& name, bool flush) {
    for (unsigned n = 0; n <= kMaxNumbered; ++n) {
        auto target = destination / (n == 0 ? name : numbered_name(name, n));
        auto copied = copy_into_new_file(source, target, flush);
        if (copied) return target;
        if (copied.error() != std::errc::file_exists) return std::unexpected(copied.error());
    }
    auto target = destination / fmt::format("{}_{}", file_stem(name), epoch_millis_now());
    auto copied = copy_into_new_file(source, target, flush);
    if (!copied) return std::unexpected(copied.error());
    return target;
}

}  // namespace

std::string numbered_name(const std::string& file_name, unsigned n) {
    const auto extension = file_extension(file_name);
    if (!extension || extension->empty()) return fmt::format("{}_{}", file_stem(file_name), n);
    return fmt::format("{}_{}.{}", file_stem(file_name), n, *extension);
}

std::expected<Transfer, std::string> transfer_file(const std::filesystem::path& source,
                                                   const std::filesystem::path& destination, bool move) {
    std::error_code error;
    std::filesystem::create_directories(destination, error);
    if (error)
        return std::unexpected(fmt::format("Cannot create destination directory {}: {}",
                                           path_text(destination), error.message()));
    const std::string name = source.filename().native();
    if (!usable_name(name)) return std::unexpected(std::string("Invalid source filename"));

    auto file = open_regular_file(source);
    if (!file) return std::unexpected(copy_failed(source, file.error()));
    auto target = copy_under_free_name(*file, destination, name, move);
    if (!target) return std::unexpected(copy_failed(source, target.error()));

    if (!move) return Transfer{TransferOutcome::Copied, *target};
    if (::unlink(source.c_str()) != 0) return Transfer{TransferOutcome::CopiedFallback, *target};
    return Transfer{TransferOutcome::Moved, *target};
}

}  // namespace kernwell

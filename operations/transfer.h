#pragma once

#include <expected>
#include <filesystem>
#include <string>

// The one way a font file is placed into a folder: never over an existing file, a move only after a durable
// copy.
namespace kernwell {

enum class TransferOutcome { Moved, Copied, CopiedFallback };

struct Transfer {
    TransferOutcome outcome;
    std::filesystem::path target;
};

// Copies source into destination under its own name or the first free numbered one; with move set, deletes
// the source afterwards, or leaves it in place (CopiedFallback) when it cannot be deleted.
std::expected<Transfer, std::string> transfer_file(const std::filesystem::path& source,
                                                   const std::filesystem::path& destination, bool move);

// The name tried for the n-th collision: "{stem}_{n}.{extension}", or "{stem}_{n}" without an extension.
std::string numbered_name(const std::string& file_name, unsigned n);

}  // namespace kernwell

#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "core/file_handle.h"
#include "operations/file_copy.h"

// The one way a font file is placed into a folder, never over an existing file and never half-written under a
// real name: a copy filled without a name is flushed, linked in under a free name, that name is flushed, and
// only then is a move's source deleted, while it is still the file that was copied. The operations take these
// steps for batches, with a record written ahead (RecordedRun); transfer_file takes them for one file alone.
namespace kernwell {

enum class TransferOutcome { Moved, Copied, CopiedFallback };

struct Transfer {
    TransferOutcome outcome;
    std::filesystem::path target;
};

// Copies source into destination under its own name or the first free numbered one; with move set, deletes
// the source afterwards, or leaves it in place (CopiedFallback) when it cannot be deleted or changed
// meanwhile.
std::expected<Transfer, std::string> transfer_file(const std::filesystem::path& source,
                                                   const std::filesystem::path& destination, bool move);

// The name tried for the n-th collision: "{stem}_{n}.{extension}", or "{stem}_{n}" without an extension.
std::string numbered_name(const std::string& file_name, unsigned n);

// True for a last path component that can name a copy: not empty, ".", ".." and valid UTF-8.
bool usable_file_name(const std::string& name);

// Called with each name just before the copy is linked in under it, and when that name turned out to be taken
// after all; false from either stops the placing.
struct NameRecorder {
    std::function<bool(const std::string& name)> record;
    std::function<bool()> withdraw;
};

// Links the copy into folder under file_name, or the first free numbered name, or "{stem}_{millis}" once
// 9,999 numbers are taken; gives the name used. errc::operation_canceled when the recorder stopped it.
std::expected<std::string, std::error_code> link_under_free_name(UnnamedCopy& copy, const FileHandle& folder,
                                                                 const std::string& file_name,
                                                                 const NameRecorder* recorder = nullptr);

}  // namespace kernwell

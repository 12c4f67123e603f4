#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/records.h"

namespace kernwell {

// One complete record for one file; every problem with the file becomes a corrupted record.
FontRecord inspect_font(const std::filesystem::path& path);

// Everything after the read for bytes already read from path: the record's file facts are kept as given.
void inspect_content(FontRecord& record, const std::filesystem::path& path,
                     std::span<const std::uint8_t> bytes);

}  // namespace kernwell

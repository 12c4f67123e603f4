#pragma once

#include <filesystem>

#include "core/records.h"

namespace kernwell {

// One complete record for one file; every problem with the file becomes a corrupted record.
FontRecord inspect_font(const std::filesystem::path& path);

}  // namespace kernwell

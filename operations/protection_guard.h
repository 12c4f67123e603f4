#pragma once

#include <string>

#include "core/records.h"

namespace kernwell {

// True when the font must be neither moved nor deleted: its record says so, or the protection rules match the
// path as given or as the file system resolves it (so "//usr/share/fonts/…" or a "../" detour cannot slip
// past).
bool must_stay_in_place(const FontRecord& record, const std::string& path);

}  // namespace kernwell

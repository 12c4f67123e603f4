#pragma once

#include <expected>
#include <future>
#include <string>

#include "app/commands/fontconfig_view.h"
#include "core/records.h"

// What applications really get of a scanned report, asked of fontconfig: each record's app_visibility, the
// copy each duplicate group serves, how many hidden fonts there are, and the files fontconfig offers that the
// scan does not inspect.
namespace kernwell {

void mark_app_visibility(ScanReport& report);
void mark_app_visibility(ScanReport& report, const std::expected<FontconfigView, std::string>& view);

// fontconfig's view, loaded on a thread of its own while the caller scans: with many fonts installed the load
// takes as long as a scan, and the two then overlap.
std::future<std::expected<FontconfigView, std::string>> load_fontconfig_view_meanwhile();

}  // namespace kernwell

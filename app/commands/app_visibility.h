#pragma once

#include "core/records.h"

// What applications really get of a scanned report, asked of fontconfig: each record's app_visibility, the
// copy each duplicate group serves, how many hidden fonts there are, and the files fontconfig offers that the
// scan does not inspect.
namespace kernwell {

void mark_app_visibility(ScanReport& report);

}  // namespace kernwell

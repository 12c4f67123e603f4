#pragma once

#include "core/records.h"

namespace kernwell {

// The default folders, the latest snapshot and the system name; never fails, creates nothing.
AppDefaults collect_defaults();

}  // namespace kernwell

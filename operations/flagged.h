#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "operations/operation.h"

namespace kernwell {

// Archives or removes duplicate ("Duplicates") or corrupted ("Corrupted") fonts.
OperationOutcome handle_flagged_fonts(std::string_view category, const std::vector<std::string>& paths,
                                      const std::string& action, const std::string& archive_dir,
                                      bool confirm_permanent, OperationProgress* progress = nullptr);

}  // namespace kernwell

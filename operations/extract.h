/*
 * Declares the one call that extracts fonts into a folder; a refused request comes back as an
 * error text.
 */
#pragma once

#include <string>
#include <vector>

#include "operations/operation.h"

namespace kernwell {

OperationOutcome extract_unused_fonts(const std::vector<std::string>& paths,
                                      const std::string& destination_dir, const std::string& mode,
                                      const std::string& organize_by, OperationProgress* progress = nullptr);

}  // namespace kernwell

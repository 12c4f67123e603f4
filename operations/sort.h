/*
 * Declares the single entry point for sorting fonts, found in a folder or listed by path, into
 * folders under a destination.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "operations/operation.h"

namespace kernwell {

// A source_folder that is not blank wins over paths; a blank organize_by means "language".
OperationOutcome sort_fonts(const std::vector<std::string>& paths,
                            const std::optional<std::string>& source_folder,
                            const std::string& destination_dir, const std::string& mode,
                            const std::string& organize_by, OperationProgress* progress = nullptr);

}  // namespace kernwell

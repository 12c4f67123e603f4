#pragma once

#include <filesystem>
#include <vector>

#include "operations/operation.h"

// Keeps fontconfig's cache in step with what an operation or undo changed.
namespace kernwell {

// The font folders fontconfig reads (the system scan roots that exist) that hold one of the changed folders.
std::vector<std::filesystem::path> font_folders_touched(const std::vector<std::string>& changed_folders);

// Runs fc-cache on each font folder the result changed and adds a note that open applications may need a
// restart; an outcome that is an error, or that changed no such folder, passes unchanged. Blocks: call it on
// the command's worker, never on the GTK thread.
OperationOutcome refresh_font_cache(OperationOutcome outcome);

}  // namespace kernwell

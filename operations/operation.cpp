/*
 * Builds the note for a stopped operation from its step count and total.
 */
#include "operations/operation.h"

#include <fmt/core.h>

namespace kernwell {

std::string ProgressSteps::stopped_note() const {
    return fmt::format("Stopped on request after {} of {} files; the others were not touched.", done_,
                       total_);
}

}  // namespace kernwell

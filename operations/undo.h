#pragma once

#include "operations/operation.h"

namespace kernwell {

OperationOutcome undo_last_operation(OperationProgress* progress = nullptr);

}  // namespace kernwell

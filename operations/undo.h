#pragma once

#include "operations/operation.h"

namespace kernwell {

OperationOutcome undo_last_operation();

}  // namespace kernwell

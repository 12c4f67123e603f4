#pragma once

#include <expected>
#include <string>

#include "core/records.h"

namespace kernwell {

// An operation's result, or the text that refuses it before any file was touched.
using OperationOutcome = std::expected<OperationResult, std::string>;

}  // namespace kernwell

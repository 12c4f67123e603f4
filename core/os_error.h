#pragma once

#include <string>
#include <system_error>

namespace kernwell {

// The system's text for an error number in the product's one form: "{text} (os error {n})".
std::string os_error_text(int error);
std::string os_error_text(const std::error_code& error);

}  // namespace kernwell

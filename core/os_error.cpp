/*
 * Gives error numbers one text form; codes of the generic and system categories hold errno values
 * on Linux and so share the route of plain numbers.
 */
#include "core/os_error.h"

#include <cstring>

#include <fmt/core.h>

namespace kernwell {

std::string os_error_text(int error) {
    char buffer[256];
    const char* text = ::strerror_r(error, buffer, sizeof buffer);  // GNU form: returns the text
    return fmt::format("{} (os error {})", text, error);
}

std::string os_error_text(const std::error_code& error) {
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return os_error_text(error.value());
    // The values of other categories are not errno numbers, so the category supplies the text.
    return error.message();
}

}  // namespace kernwell

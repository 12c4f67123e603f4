#include "scanner/protection.h"

namespace kernwell {

// Path rule only until the whitelist lands.
std::optional<std::string> protection_reason(std::string_view path, std::optional<std::string_view>) {
    if (path.starts_with("/usr/share/fonts/")) return std::string("Linux Distribution System Font");
    return std::nullopt;
}

}  // namespace kernwell

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kernwell {

// Why the font at this path (with this family name, when known) must never be moved or deleted; nothing when
// it may.
std::optional<std::string> protection_reason(std::string_view path,
                                             std::optional<std::string_view> family_name);

}  // namespace kernwell

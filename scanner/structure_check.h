#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kernwell {

// The reason "Broken {tag} table: {what}" for the first fault in the structure of the tables that text is
// drawn with (maxp, head, loca, glyf, CFF, CFF2, hhea, hmtx, cmap, name, OS/2, post), face 0 first and
// then every other face a collection lists (up to its 64th); nothing when all of them are sound. A face
// whose directory cannot be read is left to the reader's own checks.
std::optional<std::string> structure_fault(std::span<const std::uint8_t> file);

}  // namespace kernwell

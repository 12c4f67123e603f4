#include "scanner/post_check.h"

#include <fmt/core.h>

namespace kernwell {

namespace {

constexpr std::uint64_t header_bytes = 32;

// Glyph names past the standard ones are not judged: fonts in use name strings they lack (Debian's
// TW-Sung-Ext-B), and a name serves only text extraction.
std::optional<TableFault> version2_fault(const SfntCursor& post) {
    const auto glyphs = post.u16(header_bytes);
    if (!glyphs || !post.holds(header_bytes + 2, 2ull * *glyphs))
        return TableFault{"post", "its glyph name indices run past its end"};
    return std::nullopt;
}

}  // namespace

std::optional<TableFault> post_fault(const SfntCursor& post) {
    const auto version = post.u32(0);
    if (!version || post.size() < header_bytes) return TableFault{"post", "it runs past its end"};
    switch (*version) {
        case 0x00010000:
        case 0x00025000:
        case 0x00030000:
        case 0x00040000:
            return std::nullopt;
        case 0x00020000:
            return version2_fault(post);
        default:
            return TableFault{"post", fmt::format("unknown version 0x{:08X}", *version)};
    }
}

}  // namespace kernwell

/*
 * Builds the folder a font is sorted into from its language, its family or both.
 * destination_folder picks the levels by mode, and folder_name_for turns each text into a single
 * path component.
 */
#include "operations/destination.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/text.h"

namespace kernwell {
namespace {

bool kept(UChar32 c) {
    // U8_NEXT yields a negative value for ill-formed bytes, which thus become an underscore.
    if (c < 0) return false;
    if (c == ' ' || c == '-' || c == '_') return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

std::string folder_name_for(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t length = text.size();
    for (std::size_t i = 0; i < length;) {
        const std::size_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // Dots and slashes are not kept, so a name cannot add a level or climb out of base: "../x"
        // gives "___x".
        if (kept(c))
            out.append(text.data() + start, i - start);
        else
            out += '_';
    }
    const auto first = out.find_first_not_of(' ');
    // Reached for an empty text or one of spaces only.
    if (first == std::string::npos) return "Other";
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::filesystem::path destination_folder(const std::filesystem::path& base, std::string_view mode,
                                         std::string_view language, std::string_view family) {
    const std::string lowered = unicode_lower(mode);
    if (lowered == "language") return base / folder_name_for(language);
    if (lowered == "family") return base / folder_name_for(family);
    if (lowered == "language_family") return base / folder_name_for(language) / folder_name_for(family);
    // An unknown mode adds no subfolder.
    return base;
}

}  // namespace kernwell

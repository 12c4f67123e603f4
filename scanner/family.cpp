/*
 * Reduces a font family name to the part its styles share by cutting style words off its end. The
 * name is trimmed, underscores become spaces and double spaces shrink; then each pass removes one
 * style word together with the space or hyphen before it. Words are matched on a lower-cased copy
 * while the cut is made in the name itself, so its capitals survive.
 */
#include "scanner/family.h"

#include <algorithm>

#include "core/text.h"

namespace kernwell {

namespace {

// Two-word entries precede their one-word parts so that they are cut in one step.
constexpr std::string_view style_words[] = {
    "extra light", "ultra light", "semi bold",  "demi bold",  "extra bold", "ultra bold", "extra black",
    "ultra black", "hairline",    "thin",       "extralight", "ultralight", "light",      "regular",
    "medium",      "semibold",    "demibold",   "demi",       "bold",       "extrabold",  "ultrabold",
    "heavy",       "black",       "extrablack", "italic",     "oblique",    "slanted",    "condensed",
    "narrow",      "compressed",  "extended",   "expanded",   "variable",   "vf"};
static_assert(std::size(style_words) == 34);

constexpr int max_passes = 4;

// Takes spaces in pairs, so a longer run is halved rather than reduced to one: four become two,
// and three also become two.
std::string collapse_double_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
    }
    return out;
}

// Removes the last count characters (UTF-8 sequences), then every trailing hyphen and space.
void cut_characters(std::string& name, std::size_t count) {
    std::size_t end = name.size();
    for (std::size_t i = 0; i < count && end > 0; ++i) {
        --end;
        while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    }
    while (end > 0 && (name[end - 1] == '-' || name[end - 1] == ' ')) --end;
    name.resize(end);
}

bool cut_one_style_word(std::string& name) {
    const std::string lowered = unicode_lower(name);
    for (const auto word : style_words) {
        for (const char separator : {' ', '-'}) {
            const std::size_t suffix = word.size() + 1;
            // "Ab Bold" has 7 bytes, which is not above 5 + 2, so it stays whole; "Abc Bold" has 8
            // and is cut.
            if (name.size() <= suffix + 2 || !lowered.ends_with(word)) continue;
            if (lowered.size() < suffix || lowered[lowered.size() - suffix] != separator) continue;
            // Lower-casing can change byte lengths, so the match carries over to the name as a
            // number of characters, not bytes.
            cut_characters(name, suffix);
            return true;
        }
    }
    return false;
}

}  // namespace

std::string canonicalize_family(std::string_view family_name) {
    std::string name = trim_white_space(family_name);
    std::replace(name.begin(), name.end(), '_', ' ');
    name = collapse_double_spaces(name);
    if (name.empty()) return "Unknown Family";
    for (int pass = 0; pass < max_passes; ++pass)
        if (!cut_one_style_word(name)) break;
    std::string result = trim_white_space(name);
    if (result.empty()) return trim_white_space(family_name);
    return result;
}

}  // namespace kernwell

/*
 * Compares text with a word given in lower case; only A to Z are folded, in text.
 */
#include "operations/mode_words.h"

#include <algorithm>

namespace kernwell {

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
    return std::ranges::equal(text, lower_word, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

}  // namespace kernwell

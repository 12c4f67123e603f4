/*
 * Checks, repairs, lower-cases, trims and escapes UTF-8 text, with ICU supplying the Unicode
 * rules. is_valid_utf8 decides for lossy_utf8 and strict_utf8 whether the bytes can be copied
 * unchanged; the first repairs bad input, the second refuses it. Lower-casing handles pure ASCII
 * byte by byte and sends other text through UTF-16 in pieces, cut where the case rules cannot
 * notice.
 */
#include "core/text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <limits>

#include <fmt/core.h>

namespace kernwell {

namespace {

const std::uint8_t* bytes_of(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// A character that is neither cased nor case-ignorable ends every case context (final sigma) on both sides.
bool ends_case_context(std::string_view text, std::size_t at) {
    // at must be the start of a character. Capital sigma has one small form at the end of a word
    // and another before a letter, so a cut inside a word could change the result. A space is a
    // good place; an apostrophe is not, being case-ignorable. An invalid sequence counts as an
    // end.
    std::size_t i = at;
    UChar32 c;
    U8_NEXT(bytes_of(text), i, text.size(), c);
    return c < 0 || (!u_hasBinaryProperty(c, UCHAR_CASED) && !u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE));
}

// Where the piece that starts at `start` ends: before a character that ends every case context when one lies
// in reach, else at the last character boundary in reach.
std::size_t piece_end(std::string_view text, std::size_t start, std::size_t piece) {
    // Written as a subtraction because start + piece could wrap for a large piece. Past this test,
    // start + piece lies inside text, so the loop may read the byte there.
    if (text.size() - start <= piece) return text.size();
    std::size_t boundary = 0;
    for (std::size_t at = start + piece; at > start; --at) {
        if (is_continuation(bytes_of(text)[at])) continue;
        if (ends_case_context(text, at)) return at;
        // The scan runs backwards, so the first boundary found is the farthest. 0 can mean "none",
        // as at is greater than start.
        if (boundary == 0) boundary = at;
    }
    return boundary != 0 ? boundary : start + piece;
}

std::string icu_lower(std::string_view text) {
    auto unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // The root locale keeps the result the same for all users; Turkish rules would turn "I" into a
    // dotless i.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    // Replacement can lengthen the text, one bad byte becoming three, so there is a little spare
    // room; the string still grows if that is not enough.
    out.reserve(bytes.size() + 8);
    const auto* s = bytes_of(bytes);
    const std::size_t length = bytes.size();
    std::size_t i = 0;
    while (i < length) {
        const std::size_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for each maximal invalid subpart
        } else {
            out.append(bytes.data() + start, i - start);
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    const auto* s = bytes_of(bytes);
    const std::size_t length = bytes.size();
    std::size_t i = 0;
    while (i < length) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        // Overlong forms, surrogates and sequences cut off by the end of the text also give a
        // negative c.
        U8_NEXT(s, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::optional<std::string> strict_utf8(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) return std::nullopt;
    return std::string(bytes);
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

void append_unicode_lower(std::string& out, std::string_view text) {
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    if (ascii) {
        // Only the appended part is lower-cased; what out held before stays as it was.
        const std::size_t at = out.size();
        out.append(text);
        for (std::size_t i = at; i < out.size(); ++i)
            if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
        return;
    }
    // A UTF-8 byte becomes at most one UTF-16 unit, and ICU's strings hold at most INT32_MAX of them.
    out += detail::unicode_lower_in_pieces(text, std::numeric_limits<std::int32_t>::max());
}

std::string unicode_lower(std::string_view text) {
    std::string out;
    append_unicode_lower(out, text);
    return out;
}

namespace detail {

// piece must be at least 1, or start would never advance. Pieces follow one another without gap or
// overlap, so the results join to the whole text.
std::string unicode_lower_in_pieces(std::string_view text, std::size_t piece) {
    std::string out;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = piece_end(text, start, piece);
        out += icu_lower(text.substr(start, end - start));
        start = end;
    }
    return out;
}

}  // namespace detail

std::string_view trim_white_space_into(std::string_view text, std::string& room) {
    // Bytes from 0x80 up are not plain, since they may belong to white space such as U+00A0; they
    // take the full route. '\t' to '\r' are the control characters that count as white space.
    const auto plain = [](unsigned char c) { return c < 0x80 && c != ' ' && (c < '\t' || c > '\r'); };
    if (text.empty() || (plain(text.front()) && plain(text.back()))) return text;
    // The returned view points into room here and into text above, so it is valid just as long as
    // the one it points into.
    room = trim_white_space(text);
    return room;
}

std::string trim_white_space(std::string_view text) {
    const auto* s = bytes_of(text);
    const std::size_t length = text.size();
    std::size_t begin = 0;
    while (begin < length) {
        std::size_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // An invalid sequence ends the trimming and is kept.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    std::size_t end = length;
    while (end > begin) {
        // U8_PREV counts in int32_t: it is given the last four bytes, as far back as one sequence reaches.
        const std::size_t window = end < 4 ? 0 : end - 4;
        std::int32_t prev = static_cast<std::int32_t>(end - window);
        UChar32 c;
        U8_PREV(s + window, 0, prev, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        // prev counts from window. For "ab" followed by U+3000 (E3 80 80), end is 5, window 1 and
        // prev 4; one step back leaves prev at 1, so end becomes 2.
        end = window + static_cast<std::size_t>(prev);
    }
    return std::string(text.substr(begin, end - begin));
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Compared as unsigned, because bytes of UTF-8 sequences would be negative in a signed
        // char and fall below 0x20. They pass through unchanged.
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            // Two digits are enough for any byte: 0x1B becomes the four characters \x1B.
            out += fmt::format("\\x{:02X}", byte);
        }
    }
    return out;
}

}  // namespace kernwell

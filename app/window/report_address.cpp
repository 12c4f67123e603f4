/*
 * Parses a page path by cutting segments off its left end: three are taken first, then the head
 * word decides whether they are complete or a fourth must follow. Numbers go through one strict
 * decimal parser, and a path with a segment left over is refused.
 */
#include "app/window/report_address.h"

#include <charconv>

namespace kernwell {

namespace {

// Plain decimal only: "012", "+1" and "1e3" name nothing, so each resource has exactly one address.
template <typename Number>
std::optional<Number> whole_number(std::string_view text) {
    // Eighteen digits always fit in 64 bits, so longer text is refused before parsing. "0" itself
    // passes, "01" does not.
    if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without an error at the first character it cannot use: "1e3" would pass as
    // 1 if `end` were not compared.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Cuts the next segment off `rest` (which starts after a '/'); false when there is none.
bool next_segment(std::string_view& rest, std::string_view& segment) {
    if (rest.empty()) return false;
    const auto slash = rest.find('/');
    segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // A slash with nothing behind it fails, which refuses trailing slashes: "1/" cuts off "1" but
    // returns false. An empty segment in the middle does pass; in "/preview//1" it becomes the id,
    // and whole_number refuses it.
    return slash == std::string_view::npos || !rest.empty();
}

}  // namespace

std::optional<ReportAddress> report_address(std::string_view path) {
    if (!path.starts_with('/')) return std::nullopt;
    std::string_view rest = path.substr(1), head, id_text, tail, index_text;
    if (!next_segment(rest, head) || !next_segment(rest, id_text) || !next_segment(rest, tail))
        return std::nullopt;
    const auto id = whole_number<unsigned long long>(id_text);
    if (!id) return std::nullopt;
    // For a preview the third segment is already the index; for a report it is a word.
    if (head == "preview" && rest.empty()) {
        const auto index = whole_number<std::size_t>(tail);
        if (!index) return std::nullopt;
        return ReportAddress{ReportAddress::Kind::Preview, *id, *index};
    }
    if (head != "report") return std::nullopt;
    if (tail == "summary" && rest.empty()) return ReportAddress{ReportAddress::Kind::Summary, *id, 0};
    // The order matters: next_segment shortens `rest`, so the last test sees what follows the
    // index. For "/report/1/fonts/1/2" that is "2", and the path is refused.
    if (tail != "fonts" || !next_segment(rest, index_text) || !rest.empty()) return std::nullopt;
    const auto index = whole_number<std::size_t>(index_text);
    if (!index) return std::nullopt;
    return ReportAddress{ReportAddress::Kind::FontSlice, *id, *index};
}

}  // namespace kernwell

/*
 * Decides whether an address belongs to the app's page by comparing text prefixes, and picks
 * content types by file ending. The yes-or-no check relies on the path function, so the two cannot
 * disagree.
 */
#include "app/window/page_address.h"

#include <array>
#include <utility>

namespace kernwell {

namespace {

constexpr std::string_view page_origin = "kernwell://app";

}  // namespace

std::optional<std::string> app_page_path(std::string_view uri) {
    if (!uri.starts_with(page_origin)) return std::nullopt;
    std::string_view rest = uri.substr(page_origin.size());
    if (!rest.starts_with('/')) return std::nullopt;
    // With neither mark present, find_first_of gives npos and the whole rest is kept.
    rest = rest.substr(0, rest.find_first_of("?#"));
    return std::string(rest);
}

bool is_app_page_uri(std::string_view uri) { return app_page_path(uri).has_value(); }

std::string_view page_mime_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> types = {{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".css", "text/css"},
        {".png", "image/png"},
        {".json", "application/json"},
    }};
    for (const auto& [extension, type] : types)
        if (path.ends_with(extension)) return type;
    return "application/octet-stream";
}

}  // namespace kernwell

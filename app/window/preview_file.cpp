/*
 * Judges a path by its name before touching the disk: the extension gives the content type, and a
 * path with an unlisted extension is refused without being opened.
 */
#include "app/window/preview_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "core/bounded_read.h"

namespace kernwell {

std::optional<std::string_view> font_content_type(std::string_view path) {
    const auto dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a folder: in "/a.ttf/b" the file "b" has
    // no extension.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return std::nullopt;
    std::string extension(path.substr(dot + 1));
    // Taking unsigned char keeps tolower defined for bytes above 127, which are negative where
    // char is signed.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> types = {{
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"ttc", "font/collection"},
        {"otc", "font/collection"},
    }};
    for (const auto& [known, type] : types)
        if (extension == known) return type;
    return std::nullopt;
}

std::optional<PreviewFile> read_preview_file(const std::string& path, std::size_t limit) {
    const auto type = font_content_type(path);
    if (!type) return std::nullopt;
    // A FIFO put where the font was must not hang the reader, and a link there is not followed.
    auto bytes = read_regular_file(path, limit);
    if (!bytes) return std::nullopt;
    // The content type views a string literal, so it stays valid after `path` is gone.
    return PreviewFile{std::move(*bytes), *type};
}

}  // namespace kernwell

#include "app/window/preview_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <utility>

#include "core/file_handle.h"

namespace kernwell {

std::optional<std::string_view> font_content_type(std::string_view path) {
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return std::nullopt;
    std::string extension(path.substr(dot + 1));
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
    // O_NONBLOCK: a FIFO put where the font was must not hang the reader.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) return std::nullopt;
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
    if (static_cast<unsigned long long>(facts.st_size) > limit) return std::nullopt;
    PreviewFile preview{std::string(static_cast<std::size_t>(facts.st_size), '\0'), *type};
    std::size_t filled = 0;
    while (filled < preview.bytes.size()) {
        const ssize_t got = ::read(file.get(), preview.bytes.data() + filled, preview.bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        filled += static_cast<std::size_t>(got);
    }
    return preview;
}

}  // namespace kernwell

#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace kernwell {

struct EmbeddedFile {
    std::string_view path;  // as served, e.g. "/index.html"
    std::span<const unsigned char> bytes;
};

// The six page files compiled into the executable from ui/.
const std::vector<EmbeddedFile>& embedded_page_files();

}  // namespace kernwell

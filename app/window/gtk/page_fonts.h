#pragma once

#include <expected>
#include <string>

namespace kernwell {

// Kernwell's own font configuration for the page's text: the faces that the style sheet's families give the
// page's languages, monospace and emoji, as the user's configuration chooses them, in a folder of links under
// $XDG_CACHE_HOME/kernwell/page-fonts. It is made again only when the user's configuration or font folders
// change. Returns its fonts.conf, or why there is none. Call before any thread starts: it may fork.
std::expected<std::string, std::string> prepare_page_fonts();

}  // namespace kernwell

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kernwell {

// The custom URI scheme that serves the embedded page, and the address the window opens.
inline constexpr std::string_view page_scheme = "kernwell";
inline constexpr std::string_view page_start_uri = "kernwell://app/index.html";

// The path of an address on the app's own page ("kernwell://app/app.js?x#y" gives "/app.js"); nothing
// otherwise.
std::optional<std::string> app_page_path(std::string_view uri);

// True when an address lies on the app's own page: the only place the window may go and the bridge may
// answer.
bool is_app_page_uri(std::string_view uri);

// The content type served for a page file, by its extension.
std::string_view page_mime_type(std::string_view path);

}  // namespace kernwell

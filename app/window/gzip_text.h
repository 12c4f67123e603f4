#pragma once

#include <string>
#include <string_view>

namespace kernwell {

// The bytes in the gzip format (RFC 1952) at zlib's fastest level. A report's JSON shrinks about
// fourteenfold, and the web view copies a custom scheme's answer to the page a few kilobytes at a time.
std::string gzip_text(std::string_view text);

}  // namespace kernwell

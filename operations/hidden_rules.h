#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

// Kernwell's own fontconfig file: one <rejectfont> pattern on the `file` property per hidden font, so that
// fontconfig leaves exactly those files out of what it offers applications.
namespace kernwell {

// The file's name in a fontconfig conf.d folder. fontconfig reads only names that begin with a digit and end
// in ".conf", in byte order; a <selectfont> rule applies wherever it stands, and a leading dot keeps the
// temporary files of a rewrite out of its sight.
inline constexpr const char* kHiddenRulesFileName = "80-kernwell-hidden.conf";

// A file of Kernwell's larger than this is refused unread: a million hidden fonts fit.
inline constexpr std::size_t kMaxRulesBytes = 256u << 20;

// The file's text rejecting each path; every path must pass rule_text_for.
std::string render_hidden_rules(const std::vector<std::string>& paths);

// The path as the text of an XML <string>, or nothing when XML 1.0 cannot carry it (not UTF-8, or a control
// character other than tab, line feed and carriage return).
std::expected<std::string, std::string> rule_text_for(std::string_view path);

// The paths that a file written by render_hidden_rules rejects, in file order; an error for any other text,
// which is outside input: Kernwell reads back only its own layout.
std::expected<std::vector<std::string>, std::string> parse_hidden_rules(std::string_view text);

}  // namespace kernwell

/*
 * Turns a list of paths into the text of the fontconfig rules file and reads that text back.
 * render_hidden_rules puts one pattern line per path between a fixed head and tail, and
 * rule_text_for escapes the path. parse_hidden_rules takes the same constants off again, unescapes
 * what is left and escapes it once more to compare, so the reader accepts just what the writer
 * produces. A change to the constants or the escape table therefore changes both sides at once.
 */
#include "operations/hidden_rules.h"

#include <algorithm>
#include <array>

#include <fmt/core.h>

#include "core/text.h"

namespace kernwell {
namespace {

// Compared byte for byte when a file is read. After a change to this text, even in the XML
// comment, files written with the former text are refused as not Kernwell's.
constexpr std::string_view kHead =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
    "<!-- Written by Kernwell: the fonts it hides from applications. Kernwell rewrites this file on every "
    "hide, "
    "show and undo. -->\n"
    "<fontconfig>\n"
    "  <selectfont>\n"
    "    <rejectfont>\n";
constexpr std::string_view kTail =
    "    </rejectfont>\n"
    "  </selectfont>\n"
    "</fontconfig>\n";
constexpr std::string_view kLineStart = "      <pattern><patelt name=\"file\"><string>";
constexpr std::string_view kLineEnd = "</string></patelt></pattern>";

struct Entity {
    char plain;
    std::string_view escaped;
};

// The three white-space controls as character references, so that each pattern stays on one line and XML's
// line-end normalisation cannot change a carriage return.
constexpr std::array<Entity, 8> kEntities{{{'&', "&amp;"},
                                           {'<', "&lt;"},
                                           {'>', "&gt;"},
                                           {'"', "&quot;"},
                                           {'\'', "&apos;"},
                                           {'\t', "&#9;"},
                                           {'\n', "&#10;"},
                                           {'\r', "&#13;"}}};

// Makes a single pass and does not look at its output again, so "&amp;lt;" becomes "&lt;" and not
// "<". Raw quotes and control characters pass here; parse_hidden_rules catches them by comparing
// spellings.
std::expected<std::string, std::string> unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '<' || c == '>') return std::unexpected(std::string("a bare < or > in a name"));
        if (c != '&') {
            out.push_back(c);
            ++i;
            continue;
        }
        bool known = false;
        for (const auto& entity : kEntities) {
            if (text.substr(i).starts_with(entity.escaped)) {
                out.push_back(entity.plain);
                // Skips the whole reference, semicolon included; the entries all end in one, so
                // "&lt" without it matches nothing.
                i += entity.escaped.size();
                known = true;
                break;
            }
        }
        if (!known) return std::unexpected(std::string("an unknown character reference"));
    }
    return out;
}

}  // namespace

std::expected<std::string, std::string> rule_text_for(std::string_view path) {
    if (!is_valid_utf8(path)) return std::unexpected(std::string("its name is not valid UTF-8"));
    std::string out;
    for (const char c : path) {
        const auto* entity =
            std::find_if(kEntities.begin(), kEntities.end(), [c](const Entity& e) { return e.plain == c; });
        // Looked up before the control character test below, which would otherwise refuse tab,
        // line feed and carriage return.
        if (entity != kEntities.end()) {
            out += entity->escaped;
            continue;
        }
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative,
        // count as less than 0x20 and be refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::unexpected(std::string("its name holds a control character that XML cannot carry"));
        out.push_back(c);
    }
    return out;
}

std::string render_hidden_rules(const std::vector<std::string>& paths) {
    std::string out(kHead);
    for (const auto& path : paths) {
        out += kLineStart;
        // A path that cannot be escaped leaves an empty pattern, which parse_hidden_rules refuses;
        // hence the rule that callers check paths first.
        out += rule_text_for(path).value_or(std::string());
        out += kLineEnd;
        out += '\n';
    }
    out += kTail;
    return out;
}

std::expected<std::vector<std::string>, std::string> parse_hidden_rules(std::string_view text) {
    // The size test comes first because the lengths are unsigned and subtracted below; it also
    // keeps head and tail from sharing bytes in a short text.
    if (text.size() < kHead.size() + kTail.size() || !text.starts_with(kHead) || !text.ends_with(kTail))
        return std::unexpected(std::string("it is not laid out as Kernwell writes it"));
    std::string_view body = text.substr(kHead.size(), text.size() - kHead.size() - kTail.size());
    std::vector<std::string> paths;
    // Counts from 1 at the first pattern, not at the top of the file. Each turn takes one line off
    // the body, so an empty body ends the loop and gives an empty list.
    for (std::size_t line_number = 1; !body.empty(); ++line_number) {
        const auto newline = body.find('\n');
        if (newline == std::string_view::npos)
            return std::unexpected(fmt::format("line {} of its rules is cut short", line_number));
        const std::string_view line = body.substr(0, newline);
        body.remove_prefix(newline + 1);
        // The length test refuses a line in which start and end overlap, for which the subtraction
        // below would wrap around.
        if (!line.starts_with(kLineStart) || !line.ends_with(kLineEnd) ||
            line.size() < kLineStart.size() + kLineEnd.size())
            return std::unexpected(fmt::format("line {} of its rules is not a file pattern", line_number));
        const std::string_view written =
            line.substr(kLineStart.size(), line.size() - kLineStart.size() - kLineEnd.size());
        auto path = unescape(written);
        if (!path)
            return std::unexpected(fmt::format("line {} of its rules holds {}", line_number, path.error()));
        // The empty test guards front(), which must not be called on an empty string.
        if (path->empty() || path->front() != '/' || !is_valid_utf8(*path))
            return std::unexpected(fmt::format("line {} of its rules names no absolute path", line_number));
        // Only the one spelling Kernwell writes: a raw quote or tab there was written by someone else.
        if (const auto canonical = rule_text_for(*path); !canonical || *canonical != written)
            return std::unexpected(
                fmt::format("line {} of its rules is not spelt as Kernwell writes it", line_number));
        paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace kernwell

/*
 * Tries the protection rules for a font in a fixed order and gives the reason of the first that
 * matches: the path's folder, then the family name if known, then the file name, then the Windows
 * core stems. The folder tests see the path lower-cased with backslashes turned into slashes,
 * while the file name is cut from the path as given. The rules hand on views of string constants,
 * and the text is copied into an owned string only on the way out.
 */
#include "scanner/protection.h"

#include <algorithm>
#include <filesystem>

#include "core/text.h"
#include "scanner/file_facts.h"
#include "scanner/protection_lists.h"

namespace kernwell {

namespace {

constexpr std::string_view sip_reason = "macOS SIP Core System Font";
constexpr std::string_view linux_reason = "Linux Distribution System Font";
constexpr std::string_view adobe_reason = "Adobe CC Essential Font";
constexpr std::string_view office_reason = "Microsoft Office Essential Font";
constexpr std::string_view macos_reason = "macOS Essential System Font";
constexpr std::string_view os_reason = "OS Essential System Font";
constexpr std::string_view windows_reason = "Windows Essential Core Font";

std::string normalised_path(std::string_view path) {
    std::string text = lossy_utf8(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return unicode_lower(text);
}

std::optional<std::string_view> folder_reason(std::string_view normalised) {
    // "fonts/" needs its slash, so the path of the folder itself does not match; "assets" has
    // none, so /System/Library/AssetsV2/ matches too.
    if (normalised.starts_with("/system/library/fonts/") ||
        normalised.starts_with("/system/library/assets") ||
        normalised.starts_with("/system/library/privateframeworks"))
        return sip_reason;
    if (normalised.starts_with("/usr/share/fonts/")) return linux_reason;
    return std::nullopt;
}

std::string_view reason_for_entry(std::string_view entry) {
    if (entry.starts_with("adobe") || entry == "myriad pro" || entry == "minion pro") return adobe_reason;
    if (entry.starts_with("aptos")) return office_reason;
    if (entry.starts_with("sf ") || entry.starts_with("apple") || entry.starts_with("pingfang") ||
        entry.starts_with("hiragino") || entry == "helvetica" || entry == "helvetica neue" ||
        entry == "geeza pro" || entry == "lucida grande" || entry == "menlo" || entry == "monaco")
        return macos_reason;
    return os_reason;
}

std::optional<std::string_view> family_reason(std::string_view family_name) {
    const std::string family = unicode_lower(trim_white_space(family_name));
    if (family.empty()) return std::nullopt;
    for (const auto entry : essential_families()) {
        // The match must end at a word: for the entry "arial", "arial narrow" has a space at index
        // 5 and counts, while "arialic" does not.
        if (family.starts_with(entry) && (family.size() == entry.size() || family[entry.size()] == ' '))
            return reason_for_entry(entry);
    }
    return std::nullopt;
}

std::optional<std::string_view> file_name_reason(std::string_view lowered_name) {
    // The lone dot takes in every hidden file, whatever font it holds: ._MyFont.ttf gets the macOS
    // reason.
    constexpr std::string_view apple_prefixes[] = {".", "sfns", "sfpro", "sfcompact", "sfmono", "apple"};
    for (const auto prefix : apple_prefixes)
        if (lowered_name.starts_with(prefix)) return macos_reason;
    return std::nullopt;
}

std::optional<std::string_view> windows_reason_for(std::string_view normalised,
                                                   std::string_view lowered_stem) {
    const bool in_windows_fonts = normalised.find("/windows/fonts/") != std::string_view::npos ||
                                  normalised.find("/microsoft/windows/fonts/") != std::string_view::npos;
    for (const auto entry : windows_core_stems()) {
        // Outside a Windows font folder only the whole stem counts: arial.ttf matches anywhere,
        // arialbd.ttf only with /windows/fonts/ in its path.
        if (lowered_stem == entry || (in_windows_fonts && lowered_stem.starts_with(entry)))
            return windows_reason;
    }
    return std::nullopt;
}

std::optional<std::string_view> reason(std::string_view path, std::optional<std::string_view> family_name) {
    const std::string normalised = normalised_path(path);
    if (auto r = folder_reason(normalised)) return r;
    if (family_name) {
        if (auto r = family_reason(*family_name)) return r;
    }
    const std::string name = std::filesystem::path(path).filename().native();
    // A path ending in a slash has no file name, and a name that is not UTF-8 is not judged; the
    // folder and family rules above have had their turn by then.
    if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
    const std::string lowered_name = unicode_lower(name);
    if (auto r = file_name_reason(lowered_name)) return r;
    return windows_reason_for(normalised, unicode_lower(file_stem(name)));
}

}  // namespace

std::optional<std::string> protection_reason(std::string_view path,
                                             std::optional<std::string_view> family_name) {
    if (auto r = reason(path, family_name)) return std::string(*r);
    return std::nullopt;
}

}  // namespace kernwell

/*
 * Swaps fontconfig's configuration variable for this process while keeping the user's value in a
 * second variable. use_own_fontconfig_file saves and replaces it; child_environment later undoes
 * the swap in a copied list, which environment_pointers turns into a null-terminated array.
 */
#include "core/child_environment.h"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace kernwell {

namespace {

constexpr std::string_view kFontconfigFile = "FONTCONFIG_FILE";

std::optional<std::string_view> value_of(std::string_view entry, std::string_view name) {
    // The size test keeps the index in range, and the '=' test rejects longer names: in
    // "FONTCONFIG_FILES=x" index 15 holds 'S'.
    if (entry.size() <= name.size() || !entry.starts_with(name) || entry[name.size()] != '=')
        return std::nullopt;
    return entry.substr(name.size() + 1);
}

}  // namespace

void use_own_fontconfig_file(const std::string& config) {
    // Saved only once: a second call would otherwise record the window's own file as the user's.
    if (std::getenv(kUserFontconfigFile) == nullptr) {
        const char* user = std::getenv(kFontconfigFile.data());
        setenv(kUserFontconfigFile, user != nullptr ? user : "", 1);
    }
    setenv(kFontconfigFile.data(), config.c_str(), 1);
}

std::optional<std::string> user_fontconfig_file() {
    const char* user = std::getenv(kUserFontconfigFile);
    if (user == nullptr) return std::nullopt;
    return std::string(user);
}

std::vector<std::string> child_environment(const char* const* environment) {
    // Found in a pass of its own, since the saved value may stand after the entry it replaces.
    // Without one, the entries are copied unchanged.
    std::optional<std::string_view> user;
    for (auto entry = environment; *entry != nullptr; ++entry)
        if (auto value = value_of(*entry, kUserFontconfigFile)) user = value;
    std::vector<std::string> entries;
    for (auto entry = environment; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (user && (value_of(text, kUserFontconfigFile) || value_of(text, kFontconfigFile))) continue;
        entries.emplace_back(text);
    }
    // An empty saved value: the user had no FONTCONFIG_FILE, and the child gets none.
    if (user && !user->empty()) entries.push_back(std::string(kFontconfigFile) + "=" + std::string(*user));
    return entries;
}

std::vector<char*> environment_pointers(std::vector<std::string>& entries) {
    std::vector<char*> pointers;
    pointers.reserve(entries.size() + 1);
    // These point into the strings themselves, so entries must outlive the result and stay
    // unmodified.
    for (auto& entry : entries) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace kernwell

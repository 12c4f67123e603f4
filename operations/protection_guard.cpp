/*
 * Answers whether a font has to stay where it is and whether a folder must not be written into.
 * Both questions go to the protection rules for the path as written and as resolved, and to
 * ProtectedFolders for the folder's identity on disk. The folder check adds the list of system
 * folders as a last test.
 */
#include "operations/protection_guard.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string_view>

#include <fmt/core.h>

#include "core/text.h"
#include "operations/folder_handle.h"
#include "scanner/protected_folders.h"
#include "scanner/protection.h"

namespace kernwell {

bool must_stay_in_place(const FontRecord& record, const std::string& path) {
    if (record.is_protected || protection_reason(path, record.family_name)) return true;
    // The cut keeps the slash, so "/a/b.ttf" asks about "/a/"; without a slash, npos + 1 wraps to
    // 0 and the folder is empty.
    if (ProtectedFolders::look_up().reason_for_folder(path.substr(0, path.rfind('/') + 1))) return true;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    // realpath gives null for a path that does not resolve, and the answer is then false.
    return resolved && protection_reason(resolved.get(), record.family_name).has_value();
}

bool is_system_path(const std::string& path) {
    static constexpr std::string_view kSystemFolders[] = {"/bin",  "/boot",  "/dev",   "/etc",
                                                          "/lib",  "/lib32", "/lib64", "/libx32",
                                                          "/proc", "/sbin",  "/sys",   "/usr"};
    if (path == "/") return true;
    const auto beneath = [&](std::string_view folder) {
        // The next character must be a slash: "/usr/x" lies beneath "/usr", "/usrx" does not.
        return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
    };
    // Must come before the list, where "/usr" would match it.
    if (beneath("/usr/local/share/fonts")) return false;
    return std::any_of(std::begin(kSystemFolders), std::end(kSystemFolders), beneath);
}

std::optional<std::string> protected_folder_refusal(const std::filesystem::path& folder) {
    const auto resolved = resolved_path(folder);
    // The trailing "/" makes the folder rules see the folder itself as a place inside it.
    const bool written_inside = protection_reason(folder.native() + "/", std::nullopt).has_value();
    if (written_inside || protection_reason(resolved.native() + "/", std::nullopt) ||
        ProtectedFolders::look_up().reason_for_folder(folder.native()))
        return fmt::format(
            "The folder {} lies inside a protected system font folder; Kernwell never writes there.",
            path_text(folder));
    if (is_system_path(folder.lexically_normal().native()) || is_system_path(resolved.native()))
        return fmt::format("The folder {} is a system folder; Kernwell never writes there.",
                           path_text(folder));
    return std::nullopt;
}

}  // namespace kernwell

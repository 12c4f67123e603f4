/*
 * Decides whether a font path is hidden by a dot-name, by cutting the root off the path and
 * testing the first character of each folder or file name that remains. One entry point is given
 * its root; the other picks, for each record, the root that leaves the shortest remainder. When no
 * root holds the path, only its last component is judged.
 */
#include "scanner/dot_names.h"

#include <algorithm>
#include <optional>

namespace kernwell {
namespace {

std::string_view without_trailing_slashes(std::string_view root) {
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    return root;
}

// The part of path below root, or none when root does not hold it.
std::optional<std::string_view> below(std::string_view path, std::string_view root) {
    root = without_trailing_slashes(root);
    // The root "/" needs its own branch: the general test would look for a slash at index 1 of
    // "/x/a.ttf" and find "x".
    if (root == "/") return path.starts_with('/') ? std::optional(path.substr(1)) : std::nullopt;
    // The slash test keeps "/r" from holding "/r2/a.ttf"; the size test turns away the root itself
    // and "/r/" with nothing after it.
    if (root.empty() || !path.starts_with(root) || path.size() <= root.size() + 1 || path[root.size()] != '/')
        return std::nullopt;
    return path.substr(root.size() + 1);
}

bool has_dot_component(std::string_view relative) {
    std::size_t start = 0;
    while (start < relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        if (end > start && relative[start] == '.') return true;
        start = end + 1;
    }
    return false;
}

std::string_view file_name_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool hidden_from_apps(std::string_view path, std::string_view root) {
    if (const auto relative = below(path, root)) return has_dot_component(*relative);
    return file_name_of(path).starts_with('.');
}

void mark_hidden_from_apps(std::vector<FontRecord>& records, const std::vector<std::string>& roots) {
    for (auto& r : records) {
        std::optional<std::string_view> nearest;
        for (const auto& root : roots) {
            const auto relative = below(r.path, root);
            // Each remainder is a tail of the same path, so the shortest belongs to the longest
            // root.
            if (relative && (!nearest || relative->size() < nearest->size())) nearest = relative;
        }
        r.hidden_from_apps = has_dot_component(nearest ? *nearest : file_name_of(r.path));
    }
}

}  // namespace kernwell

#include "operations/protection_guard.h"

#include <cstdlib>
#include <memory>

#include <fmt/core.h>

#include "core/text.h"
#include "operations/folder_handle.h"
#include "scanner/protection.h"

namespace kernwell {

bool must_stay_in_place(const FontRecord& record, const std::string& path) {
    if (record.is_protected || protection_reason(path, record.family_name)) return true;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved && protection_reason(resolved.get(), record.family_name).has_value();
}

std::optional<std::string> protected_folder_refusal(const std::filesystem::path& folder) {
    // The trailing "/" makes the folder rules see the folder itself as a place inside it.
    const bool written_inside = protection_reason(folder.native() + "/", std::nullopt).has_value();
    if (!written_inside && !protection_reason(resolved_path(folder).native() + "/", std::nullopt))
        return std::nullopt;
    return fmt::format(
        "The folder {} lies inside a protected system font folder; Kernwell never writes there.",
        path_text(folder));
}

}  // namespace kernwell

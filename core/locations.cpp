#include "core/locations.h"

#include <cstdlib>
#include <system_error>

#include "core/file_status.h"
#include "core/text.h"

namespace kernwell {

std::filesystem::path documents_dir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && is_valid_utf8(home)) {
        const std::filesystem::path base(home);
        const std::filesystem::path candidate = base / "Documents";
        return path_exists(candidate) ? candidate : base;
    }
    std::error_code error;
    auto working = std::filesystem::current_path(error);
    return error ? std::filesystem::path(".") : working;
}

std::filesystem::path snapshot_dir() { return documents_dir() / "Kernwell_Backups" / "snapshots"; }

}  // namespace kernwell

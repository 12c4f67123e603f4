#include "core/file_status.h"

#include <sys/stat.h>

namespace kernwell {

bool path_exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace kernwell

/*
 * Opens folders as owned DIR streams and collects entry names from them.
 */
#include "core/folder_listing.h"

#include <string_view>

namespace kernwell {

FolderListing open_listing(const std::filesystem::path& path) {
    return FolderListing(::opendir(path.c_str()));
}

FolderListing open_listing(FileHandle& folder) {
    FolderListing listing(::fdopendir(folder.get()));
    // fdopendir takes the descriptor over only on success; if the handle kept it then, both it and
    // closedir would close it.
    if (listing) folder.release();
    return listing;
}

std::vector<std::string> folder_names(const std::filesystem::path& path) {
    std::vector<std::string> names;
    const auto listing = open_listing(path);
    if (!listing) return names;
    // A null ends the loop at the last entry and also on a read error, which leaves the names
    // gathered so far.
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
}

}  // namespace kernwell

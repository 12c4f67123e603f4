#pragma once

#include <dirent.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/file_handle.h"

// An open folder listing (DIR*), closed with its descriptor when it goes.
namespace kernwell {

struct ListingCloser {
    void operator()(DIR* listing) const { ::closedir(listing); }
};
using FolderListing = std::unique_ptr<DIR, ListingCloser>;

// The listing of path; empty when the folder cannot be opened.
FolderListing open_listing(const std::filesystem::path& path);
// The listing of an open folder, which then owns the descriptor; empty (and the descriptor still the
// caller's) when it cannot be made.
FolderListing open_listing(FileHandle& folder);

// The names in a folder ("." and ".." left out), in the listing's order; empty when it cannot be listed.
std::vector<std::string> folder_names(const std::filesystem::path& path);

}  // namespace kernwell

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/hash_slots.h"

namespace kernwell {

// The listed paths by folded folder, and in each folder by folded name: a file is looked up among the files
// of its own folder, whose table is small and stays in the cache, instead of in one table of every path.
// Folding is full Unicode lower-casing, invalid UTF-8 replaced first.
class FoldedPaths {
  public:
    // True when no path listed before folds to the same text; listed holds the paths kept so far, and path
    // is to be appended to it when kept.
    bool insert(const std::vector<std::string>& listed, const std::string& path);

  private:
    struct Folder {
        std::size_t sample;  // the position of a path in this folder, whose folder text is compared
        std::size_t length;  // of the folder text
        HashSlots names;

        std::string_view text(const std::vector<std::string>& listed) const {
            return std::string_view(listed[sample]).substr(0, length);
        }
    };

    Folder& folder_of(const std::vector<std::string>& listed, std::string_view folder);

    std::vector<Folder> folders_;
    HashSlots by_folder_;
    std::size_t current_ = 0;
};

}  // namespace kernwell

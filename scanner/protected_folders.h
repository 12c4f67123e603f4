#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kernwell {

// The protected system font folders by device and inode, with the mounts that show them or a folder in them
// under another path (a bind mount, an overlay over one), so that a font reached that way is known as what it
// is, which the path rules cannot see.
class ProtectedFolders {
  public:
    // The protected folders and the mount table as they stand now.
    static ProtectedFolders look_up();

    // The reason a font in this folder is protected: the folder, or a folder it lies in, is a protected
    // folder or a mount that shows one or a part of one; nothing when none is.
    std::optional<std::string> reason_for_folder(std::string_view folder) const;

  private:
    struct Shown {
        dev_t device;
        ino_t inode;
        std::string reason;
    };

    std::vector<Shown> folders_;
};

}  // namespace kernwell

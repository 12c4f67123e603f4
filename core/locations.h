#pragma once

#include <filesystem>

// The folders the program writes into for the user, derived from HOME at every call.
namespace kernwell {

// The xdg-user-dirs documents folder (XDG_DOCUMENTS_DIR) when it exists, else HOME/Documents when it exists,
// else HOME; the working folder (or ".") when HOME is unset or not UTF-8.
std::filesystem::path documents_dir();

// documents_dir()/Kernwell_Backups/snapshots; creates nothing.
std::filesystem::path snapshot_dir();

}  // namespace kernwell

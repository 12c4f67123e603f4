#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The folders the program writes into for the user, derived from HOME at every call.
namespace kernwell {

// The xdg-user-dirs documents folder (XDG_DOCUMENTS_DIR) when it exists, else HOME/Documents when it exists,
// else HOME; the working folder (or ".") when HOME is unset or not UTF-8.
std::filesystem::path documents_dir();

// documents_dir()/Kernwell_Backups/snapshots; creates nothing.
std::filesystem::path snapshot_dir();

// Every folder the snapshot folder can have been in, snapshot_dir() first: it follows the documents folder,
// which changes when Documents or the xdg-user-dirs folder is made later. Creates nothing.
std::vector<std::filesystem::path> snapshot_dirs();

// Why HOME gives no place for undo records (unset, empty, relative or not UTF-8), as a text for the user.
std::optional<std::string> home_problem();

}  // namespace kernwell

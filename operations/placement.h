#pragma once

#include <sys/stat.h>

#include <string>
#include <system_error>

// The ways a filled temporary file takes its final name without replacing another file, for file systems
// with and without hard links (FAT and exFAT have none, and their FUSE drivers have no RENAME_NOREPLACE).
namespace kernwell {

// True for the errors by which a file system says it has no hard links.
bool links_unsupported(const std::error_code& error);
// True for the errors by which a file system says it has no RENAME_NOREPLACE.
bool rename_noreplace_unsupported(const std::error_code& error);

// Renames temporary to name within folder, never over an existing file; errc::file_exists when it is taken.
std::error_code rename_without_replacing(int folder, const std::string& temporary, const std::string& name);

// The last way: claims name by an exclusive create of an empty file, then renames the flushed temporary onto
// that empty file, and nothing else. A crash in between leaves the empty file under name.
std::error_code claim_then_rename(int folder, const std::string& temporary, const std::string& name);

// Sets the 0777 permission bits of target from status, where the file system keeps them.
std::error_code copy_mode(int target, const struct stat& status);
// Sets the permission bits and times of target from status; a file system that keeps neither (FAT through
// FUSE) is no error, since it cannot hold them whatever is tried.
std::error_code copy_attributes(int target, const struct stat& status);

}  // namespace kernwell

#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "operations/operation.h"

// Hiding fonts from applications without touching them: Kernwell's own fontconfig file rejects each hidden
// file by name. Every change is recorded in a snapshot before it is made, under the operation lock, so undo
// puts the previous file back. No font file is opened, moved or copied.
namespace kernwell {

struct HiddenFonts {
    std::filesystem::path rules_file;  // Kernwell's file in the user's fontconfig folder
    std::vector<std::string> paths;    // the hidden files, in the file's order (sorted)
};

// What Kernwell's file hides now; an error when the file is not one that Kernwell wrote.
std::expected<HiddenFonts, std::string> read_hidden_fonts();

// Adds the files to the hidden ones. A file that is not a font file, does not exist or whose name
// fontconfig's XML cannot carry is counted as failed with a note. With dry_run nothing is written and no lock
// is taken.
OperationOutcome hide_fonts(const std::vector<std::string>& paths, bool dry_run);

// Shows the files again (all hidden ones when all is set).
OperationOutcome show_fonts(const std::vector<std::string>& paths, bool all, bool dry_run);

// The labels of the snapshots of a hide and a show, before and after the number of files.
inline constexpr const char* kHideLabelBefore = "Hide ";
inline constexpr const char* kHideLabelAfter = " fonts from applications";
inline constexpr const char* kShowLabelBefore = "Show ";
inline constexpr const char* kShowLabelAfter = " hidden fonts to applications again";

// The folder in the snapshot folder that keeps the previous content of each file a hide or show replaced.
inline constexpr const char* kSavedRulesFolder = "hidden-rules";

}  // namespace kernwell

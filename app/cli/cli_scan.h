#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/records.h"

// The scan on the command line: the summary or JSON report, and the fresh scans behind --all.
namespace kernwell {

// The scan, with a progress bar on standard error when it is a terminal.
std::expected<ScanReport, std::string> scan_with_progress(const std::optional<std::string>& folder);

enum class ScanPick { Unused, SurplusDuplicates, Corrupted };

// What the window's dialogs would list after a scan of the system folders or of `folder`: the unprotected
// healthy fonts, the surplus copies of each duplicate group (its kept copy and protected fonts left out), or
// the unprotected corrupted fonts.
std::vector<std::string> pick_paths(const ScanReport& report, ScanPick pick);
std::expected<std::vector<std::string>, std::string> scan_and_pick(const std::optional<std::string>& folder,
                                                                   ScanPick pick);

int run_scan(const std::vector<std::string>& args);

}  // namespace kernwell

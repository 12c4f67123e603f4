#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/records.h"
#include "core/threads.h"
#include "scanner/record_keys.h"

namespace kernwell {

enum class ScanPhase : int { Walking, Inspecting, Grouping, Done };

// What a running scan has done so far, for a progress display, and a request to stop it; the scan works the
// same without it. Written by the scan through atomics only (no lock per file), read by anyone.
struct ScanProgress {
    std::atomic<ScanPhase> phase{ScanPhase::Walking};
    std::atomic<std::size_t> found{0};  // font files the walk has found so far
    std::atomic<std::size_t> total{0};  // files to inspect, known once the walk has ended
    std::atomic<std::size_t> done{0};   // files inspected
    std::atomic<bool> cancel{false};    // set by the caller: the scan's threads stop promptly, the scan fails
};

// Scans the system font folders, or custom_dir when it is given and not blank; fails with "Scan cancelled."
// once progress->cancel is set.
std::expected<ScanReport, std::string> scan_fonts(const std::optional<std::string>& custom_dir,
                                                  ScanProgress* progress = nullptr);

// Inspects the files on one worker thread per fixed slice and returns their records in file order.
// Fails with "Scan cancelled." when progress->cancel was set, or when a worker cannot be started.
std::expected<std::vector<FontRecord>, std::string> inspect_files(const std::vector<std::string>& files,
                                                                  ScanProgress* progress = nullptr);

// The system roots that exist now, in scan order.
std::vector<std::filesystem::path> system_scan_roots();

// [begin, end) of each consecutive slice: ceil(files / min(available, files)) files each, the last may be
// shorter.
std::vector<std::pair<std::size_t, std::size_t>> scan_slices(std::size_t files, std::size_t available);

// Puts records into display order: unprotected first, then family name and file name, ignoring case.
// The keys, when given, are those of the records in their present order.
void sort_for_display(std::vector<FontRecord>& records);
void sort_for_display(std::vector<FontRecord>& records, const RecordKeys& keys);
// The same, answering for each new position the position the record had before.
std::vector<std::uint32_t> display_sort(std::vector<FontRecord>& records, const RecordKeys& keys);

}  // namespace kernwell

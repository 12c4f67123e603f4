#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/records.h"
#include "operations/plan.h"

// What the command line tells a reviewer about the files it lists: how bad a corrupted font is and what can
// serve in its place, and which duplicates are names of one file.
namespace kernwell {

// "Unusable" or "Damaged" for a record's health_grade; empty text for a healthy one.
std::string grade_label(const FontRecord& record);

// "Unusable: {reason}", and "; intact copy: {path}" when the scan found one.
std::string corrupted_note(const FontRecord& record);

// A note for each of a dry run's steps (empty text for most). For corrupted fonts, corrupted_note of the
// scan's record (or, without a scan, of the file inspected now). For duplicates, the other names of the same
// file, and that archiving frees no space while a name of the file is left behind.
std::vector<std::string> review_notes(const OperationPlan& plan, bool duplicates,
                                      const std::optional<ScanReport>& report);

}  // namespace kernwell

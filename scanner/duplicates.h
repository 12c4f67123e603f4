#pragma once

#include <cstddef>
#include <vector>

#include "core/records.h"
#include "scanner/record_keys.h"

namespace kernwell {

// Marks the members of content and name groups and returns the groups, content groups first.
// The keys, when given, are those of the records in their present order.
std::vector<DuplicateGroup> group_duplicates(std::vector<FontRecord>& records);
// With members, also the members' positions of each group, in item order.
std::vector<DuplicateGroup> group_duplicates(std::vector<FontRecord>& records, const RecordKeys& keys,
                                             std::vector<std::vector<std::size_t>>* members = nullptr);

// The master's position among the ascending member positions.
std::size_t pick_master(const std::vector<FontRecord>& records, const std::vector<std::size_t>& members);

// Fills the counts, corrupted_fonts and both breakdowns of the report from the grouped records;
// report.duplicate_groups is already set.
void build_breakdowns(const std::vector<FontRecord>& records, ScanReport& report);
void build_breakdowns(const std::vector<FontRecord>& records, const RecordKeys& keys, ScanReport& report);

}  // namespace kernwell

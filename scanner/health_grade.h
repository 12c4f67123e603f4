#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "scanner/record_keys.h"

namespace kernwell {

inline constexpr std::string_view grade_unusable = "unusable";
inline constexpr std::string_view grade_damaged = "damaged";

// "damaged" when the font's bytes changed after it was made (a table no longer matches its checksum: it may
// still open but draw wrong glyphs); "unusable" for every other fault. None for a healthy record.
std::optional<std::string> health_grade_of(const FontRecord& record);

// Sets health_grade on every corrupted record, and intact_copy where a healthy record has its PostScript
// name, or its family and subfamily (compared trimmed and lower-cased). Only a record whose names came from
// its naming table can match: one that failed before its tables were read has its file stem only. The keys,
// when given, are those of the records in their present order.
void grade_corrupted(std::vector<FontRecord>& records);
void grade_corrupted(std::vector<FontRecord>& records, const RecordKeys& keys);

}  // namespace kernwell

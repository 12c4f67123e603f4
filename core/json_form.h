#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/records.h"

// The JSON form of the records: every key present, in declaration order.
namespace kernwell {

using Json = nlohmann::ordered_json;

Json to_json(const FontRecord& r);
Json to_json(const LanguageCount& r);
Json to_json(const FamilyCount& r);
Json to_json(const DuplicateGroup& r);
Json to_json(const ScanReport& r);
Json to_json(const OperationResult& r);
Json to_json(const RollbackEntry& r);
Json to_json(const RollbackSnapshot& r);
Json to_json(const AppDefaults& r);

// Compact text: no white space, non-ASCII and "/" as they are, control characters as \u00xx,
// any invalid UTF-8 replaced by U+FFFD.
std::string compact_json(const Json& value);

template <typename Record>
std::string encode(const Record& record) {
    return compact_json(to_json(record));
}

}  // namespace kernwell

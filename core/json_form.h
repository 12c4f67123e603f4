#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/records.h"

// The JSON form of the records: every key present, in declaration order.
namespace kernwell {

using Json = nlohmann::ordered_json;

Json to_json(const FontRecord& r);
Json to_json(const LanguageCount& r);
Json to_json(const FamilyCount& r);
Json to_json(const FolderCount& r);
Json to_json(const DuplicateGroup& r);
Json to_json(const ScanReport& r);
Json to_json(const OperationResult& r);
Json to_json(const RollbackEntry& r);
Json to_json(const RollbackSnapshot& r);
Json to_json(const AppDefaults& r);

// The compact form, written in one pass: no white space, non-ASCII and "/" as they are, the short escapes,
// other control characters as \u00xx, any invalid UTF-8 replaced by U+FFFD.
std::string encode(const FontRecord& r);
// Long lists of records (the fonts of a large scan) are encoded by all cores in slices and joined in order.
std::string encode(const ScanReport& r);
// The same text, handed to write piece by piece as it is made, so that it is never held whole.
void encode_to(const ScanReport& r, const std::function<void(std::string_view)>& write);
std::string encode(const OperationResult& r);
std::string encode(const RollbackSnapshot& r);
std::string encode(const AppDefaults& r);

// One text as a JSON string in the same form.
std::string encode_text(std::string_view text);

// The same compact form for a tree.
std::string compact_json(const Json& value);

}  // namespace kernwell

#include "scanner/duplicates.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <fmt/core.h>

#include "core/text.h"

namespace kernwell {

namespace {

constexpr std::string_view content_reason = "Exact File Duplicate (SHA-256 Match)";
constexpr std::string_view name_reason = "Name Conflict (Same PostScript / Style Name)";

using KeyedPositions = std::unordered_map<std::string, std::vector<std::size_t>>;

std::optional<std::string> name_key(const FontRecord& r) {
    const std::string postscript = unicode_lower(trim_white_space(r.postscript_name));
    if (!postscript.empty()) return "ps:" + postscript;
    const std::string family = unicode_lower(trim_white_space(r.family_name));
    if (family.empty()) return std::nullopt;
    return fmt::format("fam:{}::{}", family, unicode_lower(trim_white_space(r.subfamily_name)));
}

// Keys in byte order, each with its ascending positions.
std::vector<std::pair<std::string, std::vector<std::size_t>>> sorted_by_key(KeyedPositions&& map) {
    std::vector<std::pair<std::string, std::vector<std::size_t>>> entries(
        std::make_move_iterator(map.begin()), std::make_move_iterator(map.end()));
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return entries;
}

DuplicateGroup make_group(std::vector<FontRecord>& records, const std::vector<std::size_t>& members,
                          std::string group_id, std::string_view reason) {
    const std::size_t master = pick_master(records, members);
    DuplicateGroup group;
    group.group_id = std::move(group_id);
    group.display_name = fmt::format("{} ({})", records[master].family_name, records[master].subfamily_name);
    group.reason = std::string(reason);
    group.master_path = records[master].path;
    group.items.reserve(members.size());
    for (const std::size_t i : members) {
        FontRecord& r = records[i];
        r.duplicate_group_id = group.group_id;
        r.duplicate_reason = std::string(reason);
        r.is_duplicate_extra = i != master && !r.is_protected;
        group.items.push_back(r);
    }
    return group;
}

}  // namespace

std::vector<DuplicateGroup> group_duplicates(std::vector<FontRecord>& records) {
    std::vector<DuplicateGroup> groups;
    std::size_t counter = 0;
    std::unordered_set<std::size_t> taken;

    KeyedPositions by_content;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].corrupted || records[i].sha256.empty()) continue;
        by_content[records[i].sha256].push_back(i);
    }
    for (const auto& [key, members] : sorted_by_key(std::move(by_content))) {
        if (members.size() < 2) continue;
        groups.push_back(make_group(records, members, fmt::format("dup_sha_{}", ++counter), content_reason));
        taken.insert(members.begin(), members.end());
    }

    KeyedPositions by_name;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].corrupted || taken.contains(i)) continue;
        if (auto key = name_key(records[i])) by_name[std::move(*key)].push_back(i);
    }
    for (const auto& [key, members] : sorted_by_key(std::move(by_name))) {
        if (members.size() < 2) continue;
        groups.push_back(make_group(records, members, fmt::format("dup_name_{}", ++counter), name_reason));
    }
    return groups;
}

std::size_t pick_master(const std::vector<FontRecord>& records, const std::vector<std::size_t>& members) {
    std::size_t best = members.front();
    for (std::size_t k = 1; k < members.size(); ++k) {
        const FontRecord& candidate = records[members[k]];
        const FontRecord& current = records[best];
        bool better;
        if (candidate.is_protected != current.is_protected) {
            better = candidate.is_protected;
        } else if (candidate.size_bytes != current.size_bytes) {
            better = candidate.size_bytes > current.size_bytes;
        } else {
            better = candidate.modified_epoch > current.modified_epoch;
        }
        if (better) best = members[k];
    }
    return best;
}

void build_breakdowns(const std::vector<FontRecord>& records, ScanReport& report) {
    std::unordered_map<std::string, LanguageCount> languages;
    std::unordered_map<std::string, FamilyCount> families;
    report.total_fonts = records.size();
    for (const auto& r : records) {
        if (r.is_protected) ++report.protected_count;
        if (!r.is_protected && !r.corrupted) ++report.extractable_count;
        if (r.is_duplicate_extra) ++report.duplicate_extra_count;
        if (r.corrupted) {
            report.corrupted_fonts.push_back(r);
            continue;
        }
        auto& language =
            languages.try_emplace(r.primary_language, LanguageCount{r.primary_language}).first->second;
        auto& family =
            families.try_emplace(r.canonical_family, FamilyCount{r.canonical_family}).first->second;
        ++language.count;
        ++family.count;
        if (!r.is_protected) {
            ++language.non_protected_count;
            ++family.non_protected_count;
        }
    }
    report.corrupted_count = report.corrupted_fonts.size();
    report.duplicate_groups_count = report.duplicate_groups.size();

    report.language_breakdown.clear();
    for (auto& [key, entry] : languages) report.language_breakdown.push_back(std::move(entry));
    std::sort(report.language_breakdown.begin(), report.language_breakdown.end(),
              [](const auto& a, const auto& b) {
                  if (a.count != b.count) return a.count > b.count;
                  return a.language < b.language;
              });
    report.family_breakdown.clear();
    for (auto& [key, entry] : families) report.family_breakdown.push_back(std::move(entry));
    std::sort(report.family_breakdown.begin(), report.family_breakdown.end(),
              [](const auto& a, const auto& b) {
                  if (a.non_protected_count != b.non_protected_count)
                      return a.non_protected_count > b.non_protected_count;
                  if (a.count != b.count) return a.count > b.count;
                  return a.family < b.family;
              });
}

}  // namespace kernwell

#include "scanner/duplicates.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fmt/core.h>

#include "core/text.h"

namespace kernwell {

namespace {

constexpr std::string_view content_reason = "Exact File Duplicate (SHA-256 Match)";
constexpr std::string_view name_reason = "Name Conflict (Same PostScript / Style Name)";

// Keys that point into texts which outlive the grouping, so no key is copied.
using Keyed = std::vector<std::pair<std::string_view, std::size_t>>;

std::optional<std::string> name_key(const FontRecord& r) {
    std::string postscript = unicode_lower(trim_white_space(r.postscript_name));
    if (!postscript.empty()) return "ps:" + postscript;
    const std::string family = unicode_lower(trim_white_space(r.family_name));
    if (family.empty()) return std::nullopt;
    return fmt::format("fam:{}::{}", family, unicode_lower(trim_white_space(r.subfamily_name)));
}

// The positions of every key that occurs at least twice, keys in byte order, positions ascending.
// Most keys occur once: they cost one map entry and no list.
std::vector<std::vector<std::size_t>> repeated_keys(const Keyed& keyed) {
    constexpr std::size_t listed = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);
    std::unordered_map<std::string_view, std::size_t> first_or_list;
    first_or_list.reserve(keyed.size());
    std::vector<std::pair<std::string_view, std::vector<std::size_t>>> lists;
    for (const auto& [key, position] : keyed) {
        const auto [entry, fresh] = first_or_list.try_emplace(key, position);
        if (fresh) continue;
        if ((entry->second & listed) == 0) {
            lists.push_back({key, {entry->second}});
            entry->second = listed | (lists.size() - 1);
        }
        lists[entry->second & ~listed].second.push_back(position);
    }
    std::sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::vector<std::size_t>> members;
    members.reserve(lists.size());
    for (auto& list : lists) members.push_back(std::move(list.second));
    return members;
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
    std::vector<bool> taken(records.size(), false);

    Keyed by_content;
    by_content.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].corrupted || records[i].sha256.empty()) continue;
        by_content.emplace_back(records[i].sha256, i);
    }
    // The records' digests stay untouched while groups are made: marking changes only the duplicate fields.
    for (const auto& members : repeated_keys(by_content)) {
        groups.push_back(make_group(records, members, fmt::format("dup_sha_{}", ++counter), content_reason));
        for (const std::size_t i : members) taken[i] = true;
    }

    std::vector<std::string> names;
    names.reserve(records.size());
    Keyed by_name;
    by_name.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].corrupted || taken[i]) continue;
        if (auto key = name_key(records[i])) {
            names.push_back(std::move(*key));
            by_name.emplace_back(names.back(), i);
        }
    }
    for (const auto& members : repeated_keys(by_name))
        groups.push_back(make_group(records, members, fmt::format("dup_name_{}", ++counter), name_reason));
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
    std::unordered_map<std::string_view, LanguageCount> languages;
    std::unordered_map<std::string_view, FamilyCount> families;
    families.reserve(records.size());
    report.total_fonts = records.size();
    for (const auto& r : records) {
        if (r.is_protected) ++report.protected_count;
        if (!r.is_protected && !r.corrupted) ++report.extractable_count;
        if (r.is_duplicate_extra) ++report.duplicate_extra_count;
        if (r.corrupted) {
            report.corrupted_fonts.push_back(r);
            continue;
        }
        auto [language, new_language] = languages.try_emplace(r.primary_language);
        if (new_language) language->second.language = r.primary_language;
        auto [family, new_family] = families.try_emplace(r.canonical_family);
        if (new_family) family->second.family = r.canonical_family;
        ++language->second.count;
        ++family->second.count;
        if (!r.is_protected) {
            ++language->second.non_protected_count;
            ++family->second.non_protected_count;
        }
    }
    report.corrupted_count = report.corrupted_fonts.size();
    report.duplicate_groups_count = report.duplicate_groups.size();

    report.language_breakdown.clear();
    report.language_breakdown.reserve(languages.size());
    for (auto& [key, entry] : languages) report.language_breakdown.push_back(std::move(entry));
    std::sort(report.language_breakdown.begin(), report.language_breakdown.end(),
              [](const auto& a, const auto& b) {
                  if (a.count != b.count) return a.count > b.count;
                  return a.language < b.language;
              });
    report.family_breakdown.clear();
    report.family_breakdown.reserve(families.size());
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

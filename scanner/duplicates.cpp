/*
 * Groups records that share a content digest, groups the remaining ones by name key, and tallies
 * the marked records per language and family for a report. Both grouping passes collect keys with
 * their hashes, gather the repeated ones in byte order, and hand each set of positions to one
 * builder that picks a master, marks the records in place and copies them into the group. The
 * breakdowns read the extra flags, so they have to run after grouping. Records are referred to by
 * position throughout, so their order must not change between these steps.
 */
#include "scanner/duplicates.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "scanner/byte_order.h"
#include "scanner/hash_slots.h"
#include "scanner/text_order.h"

namespace kernwell {

namespace {

constexpr std::string_view content_reason = "Exact File Duplicate (SHA-256 Match)";
constexpr std::string_view name_reason = "Name Conflict (Same PostScript / Style Name)";

// Keys that point into texts which outlive the grouping, so no key is copied; each with its hash.
struct Key {
    std::string_view text;
    std::uint64_t hash;
    std::size_t position;
};
using Keyed = std::vector<Key>;

// The positions of every key that occurs at least twice, keys in byte order, positions ascending. Most keys
// occur once, so they cost one slot and no list.
std::vector<std::vector<std::size_t>> repeated_keys(const Keyed& keyed) {
    HashSlots slots;
    slots.reserve(keyed.size());
    struct List {
        std::uint64_t prefix;
        std::string_view key;
        std::vector<std::size_t> positions;
    };
    std::vector<List> lists;
    std::vector<std::uint32_t> list_of(keyed.size(),
                                       0);  // for a key's first place in keyed: its list, plus one
    for (std::size_t k = 0; k < keyed.size(); ++k) {
        const auto& [key, hash, position] = keyed[k];
        // The result is k for a key not met before, otherwise the place in keyed where the same
        // text first stood.
        const std::size_t first =
            slots.find_or_add(hash, k, [&](std::size_t other) { return keyed[other].text == key; });
        if (first == k) continue;
        // A list is opened only at the second occurrence, and the first place is added to it then.
        // For the keys aa, ff, aa, aa at positions 0 to 3, k = 2 leads back to 0 and opens {0},
        // which grows to {0, 2}; k = 3 finds list_of[0] == 1 and makes it {0, 2, 3}. The key ff
        // gets no list.
        if (list_of[first] == 0) {
            lists.push_back({byte_order_prefix(key), key, {keyed[first].position}});
            list_of[first] = static_cast<std::uint32_t>(lists.size());
        }
        lists[list_of[first] - 1].positions.push_back(position);
    }
    // Each key has one list, so no two entries compare equal and an unstable sort still gives one
    // fixed order. The group numbers depend on that order.
    std::sort(lists.begin(), lists.end(),
              [](const List& a, const List& b) { return byte_order_less(a.prefix, a.key, b.prefix, b.key); });
    std::vector<std::vector<std::size_t>> members;
    members.reserve(lists.size());
    for (auto& list : lists) members.push_back(std::move(list.positions));
    return members;
}

// Names of one file (hard links) point at each other: each at the first name in item order, the first at the
// second, so every name leads to the first.
void mark_same_files(std::vector<FontRecord>& records, const std::vector<std::size_t>& members) {
    std::vector<std::size_t> linked;
    // An inode of 0 counts as an unknown identity. Without this test, two such records with the
    // same device would be joined as one file.
    for (const std::size_t i : members)
        if (records[i].link_count > 1 && records[i].inode != 0) linked.push_back(i);
    if (linked.size() < 2) return;
    const auto id = [&](std::size_t i) { return std::pair(records[i].device, records[i].inode); };
    // The sort is stable, so the names of one file stay in ascending member order and the first of
    // a run is the first in item order. The device is part of the identity because inode numbers
    // repeat across devices.
    std::stable_sort(linked.begin(), linked.end(),
                     [&](std::size_t a, std::size_t b) { return id(a) < id(b); });
    for (std::size_t start = 0; start < linked.size();) {
        std::size_t stop = start + 1;
        while (stop < linked.size() && id(linked[stop]) == id(linked[start])) ++stop;
        // A run of one has no partner in this group and stays unmarked. For members 0, 2 and 4 of
        // one file, 0 points at 2, while 2 and 4 point at 0.
        if (stop - start > 1) {
            records[linked[start]].same_file_as = records[linked[start + 1]].path;
            for (std::size_t k = start + 1; k < stop; ++k)
                records[linked[k]].same_file_as = records[linked[start]].path;
        }
        start = stop;
    }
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
    // This has to come before the loop, which copies the records into the group; a copy made
    // earlier would lack the link.
    mark_same_files(records, members);
    for (const std::size_t i : members) {
        FontRecord& r = records[i];
        r.duplicate_group_id = group.group_id;
        r.duplicate_reason = std::string(reason);
        // Protected members are not extras even when another copy is the master, so a group may
        // have no extras at all.
        r.is_duplicate_extra = i != master && !r.is_protected;
        group.items.push_back(r);
    }
    return group;
}

}  // namespace

std::vector<DuplicateGroup> group_duplicates(std::vector<FontRecord>& records) {
    return group_duplicates(records, RecordKeys::of(records));
}

// Marks are written only to records that end up in a group. The others keep the duplicate fields
// they came in with, so records should arrive unmarked.
std::vector<DuplicateGroup> group_duplicates(std::vector<FontRecord>& records, const RecordKeys& keys,
                                             std::vector<std::vector<std::size_t>>* members_out) {
    std::vector<DuplicateGroup> groups;
    // One counter serves both passes, so numbers are not reused: after two content groups the
    // first name group is dup_name_3.
    std::size_t counter = 0;
    // Keeps a record in at most one group. Without it the name pass would overwrite the id and
    // reason set by the content pass.
    std::vector<bool> taken(records.size(), false);

    Keyed by_content;
    by_content.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // An empty digest is no key; if it were, all records without a digest would form one group
        // of supposedly equal files.
        if (records[i].corrupted || records[i].sha256.empty()) continue;
        by_content.push_back({records[i].sha256, keys.hashes(i).content, i});
    }
    // The records' digests stay untouched while groups are made: marking changes only the duplicate fields.
    for (const auto& members : repeated_keys(by_content)) {
        groups.push_back(make_group(records, members, fmt::format("dup_sha_{}", ++counter), content_reason));
        for (const std::size_t i : members) taken[i] = true;
        if (members_out) members_out->push_back(members);
    }

    Keyed by_name;
    by_name.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].corrupted || taken[i]) continue;
        const std::string_view name = keys.name(i);
        if (!name.empty()) by_name.push_back({name, keys.hashes(i).name, i});
    }
    for (const auto& members : repeated_keys(by_name)) {
        groups.push_back(make_group(records, members, fmt::format("dup_name_{}", ++counter), name_reason));
        if (members_out) members_out->push_back(members);
    }
    return groups;
}

// Walks the members with a running best that is replaced only by a strictly better one, so on a
// full tie the first member stays. The tests run in the order visibility, protection, size, time,
// and a later one counts only when the earlier ones are equal: a protected copy of size 1 beats an
// unprotected one of size 99 if both are visible. The member list must not be empty, since its
// front is read at once.
std::size_t pick_master(const std::vector<FontRecord>& records, const std::vector<std::size_t>& members) {
    std::size_t best = members.front();
    for (std::size_t k = 1; k < members.size(); ++k) {
        const FontRecord& candidate = records[members[k]];
        const FontRecord& current = records[best];
        bool better;
        // A copy that applications cannot see (fontconfig skips dot-names) is kept only when no other is.
        if (candidate.hidden_from_apps != current.hidden_from_apps) {
            better = !candidate.hidden_from_apps;
        } else if (candidate.is_protected != current.is_protected) {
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

namespace {

// Entries in order of count_key descending, then of the label ascending (bytes); the entries themselves are
// moved once, into their place.
template <typename Entry, typename CountKey>
std::vector<Entry> in_breakdown_order(std::vector<Entry>& entries, std::string Entry::*label,
                                      CountKey count_key) {
    struct Order {
        std::pair<std::uint64_t, std::uint64_t> count;
        std::uint32_t index;
    };
    // Sorting works on small count and index pairs, and labels are compared only within runs of
    // equal count. With counts 4, 2, 4 for Latin, Cyrillic, Greek the first sort gives the indexes
    // 0, 2, 1; the run {0, 2} is then put in label order as {2, 0}, so the result is Greek, Latin,
    // Cyrillic.
    std::vector<Order> order;
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        order.push_back({count_key(entries[i]), static_cast<std::uint32_t>(i)});
    std::sort(order.begin(), order.end(), [](const Order& a, const Order& b) {
        if (a.count != b.count) return a.count > b.count;
        return a.index < b.index;
    });
    std::vector<std::uint32_t> positions(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) positions[i] = order[i].index;
    const auto label_text = [&](std::size_t, std::uint32_t i) { return std::string_view(entries[i].*label); };
    for (std::size_t start = 0; start < order.size();) {
        std::size_t stop = start + 1;
        while (stop < order.size() && order[stop].count == order[start].count) ++stop;
        order_by_texts(std::span(positions).subspan(start, stop - start), 1, label_text);
        start = stop;
    }
    // The caller's entries are left moved-from, so the tally is not to be read again after this.
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const std::uint32_t i : positions) sorted.push_back(std::move(entries[i]));
    return sorted;
}

// One entry per distinct key, in order of first appearance.
template <typename Entry>
class Tally {
  public:
    explicit Tally(std::size_t expected) {
        slots_.reserve(expected);
        entries_.reserve(expected);
    }

    // The returned reference lasts until a later call on the same tally adds an entry, because the
    // vector may then reallocate.
    Entry& at(const std::string& key, std::uint64_t hash, std::string Entry::*label) {
        const std::size_t i = slots_.find_or_add(
            hash, entries_.size(), [&](std::size_t other) { return entries_[other].*label == key; });
        // The next free index was offered as the new value, so getting it back means the key is
        // new and its entry must be appended now for that index to exist.
        if (i == entries_.size()) {
            entries_.emplace_back();
            entries_.back().*label = key;
        }
        return entries_[i];
    }

    std::vector<Entry>& entries() { return entries_; }

  private:
    HashSlots slots_;
    std::vector<Entry> entries_;
};

}  // namespace

void build_breakdowns(const std::vector<FontRecord>& records, ScanReport& report) {
    build_breakdowns(records, RecordKeys::of(records), report);
}

// The protected, extractable and extra counts are incremented from whatever the report holds, and
// corrupted fonts are appended, so the report should come in fresh.
void build_breakdowns(const std::vector<FontRecord>& records, const RecordKeys& keys, ScanReport& report) {
    Tally<LanguageCount> languages(64);
    Tally<FamilyCount> families(records.size());
    report.total_fonts = records.size();
    std::size_t corrupted = 0;
    for (const auto& r : records) corrupted += r.corrupted ? 1 : 0;
    report.corrupted_fonts.reserve(corrupted);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const FontRecord& r = records[i];
        if (r.is_protected) ++report.protected_count;
        if (!r.is_protected && !r.corrupted) ++report.extractable_count;
        if (r.is_duplicate_extra) ++report.duplicate_extra_count;
        // A corrupted record leaves the loop here, after it may have been counted as protected or
        // extra, and so appears in neither breakdown.
        if (r.corrupted) {
            report.corrupted_fonts.push_back(r);
            continue;
        }
        LanguageCount& language =
            languages.at(r.primary_language, keys.hashes(i).language, &LanguageCount::language);
        FamilyCount& family = families.at(r.canonical_family, keys.hashes(i).family, &FamilyCount::family);
        ++language.count;
        ++family.count;
        if (!r.is_protected) {
            ++language.non_protected_count;
            ++family.non_protected_count;
        }
    }
    report.corrupted_count = report.corrupted_fonts.size();
    report.duplicate_groups_count = report.duplicate_groups.size();
    // Languages rank by their total alone, so the second half of the pair is fixed at 0. Families
    // rank by unprotected fonts first and use the total to break ties.
    report.language_breakdown = in_breakdown_order(
        languages.entries(), &LanguageCount::language,
        [](const LanguageCount& e) { return std::pair<std::uint64_t, std::uint64_t>(e.count, 0); });
    report.family_breakdown =
        in_breakdown_order(families.entries(), &FamilyCount::family, [](const FamilyCount& e) {
            return std::pair<std::uint64_t, std::uint64_t>(e.non_protected_count, e.count);
        });
}

}  // namespace kernwell

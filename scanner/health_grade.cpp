/*
 * Grades each corrupted font record and points it to a healthy record with the same names when one
 * is found. The work runs in three passes over one vector: the corrupted records name the keys
 * they want, the healthy ones are offered under those keys, and the corrupted ones then collect
 * the best offer. Positions in the vector tie the passes together and also index the RecordKeys.
 */
#include "scanner/health_grade.h"

#include <unordered_map>
#include <unordered_set>

#include "core/text.h"

namespace kernwell {
namespace {

// Has to match the start of the text damaged_text builds in scanner/inspect.cpp, or a checksum
// mismatch is graded unusable.
constexpr std::string_view damaged_prefix = "Damaged font data:";

std::string lowered(std::string_view text) { return unicode_lower(trim_white_space(text)); }

std::string family_key(std::string_view family, std::string_view subfamily) {
    // These keys share one map with the "ps:" keys, so the prefix keeps the two kinds apart.
    return "fam:" + lowered(family) + "::" + lowered(subfamily);
}

// The best healthy record for each wanted key: one that applications see before a hidden one, then the first.
class Candidates {
  public:
    void want(const std::string& key) { best_.emplace(key, none); }

    void offer(const std::string& key, std::size_t i, const std::vector<FontRecord>& records) {
        const auto it = best_.find(key);
        if (it == best_.end()) return;
        // A visible record replaces a hidden one but never another visible one: hidden 1, visible
        // 2, visible 4 leaves 2.
        if (it->second == none || (records[it->second].hidden_from_apps && !records[i].hidden_from_apps))
            it->second = i;
    }

    std::optional<std::size_t> best(const std::string& key) const {
        const auto it = best_.find(key);
        if (it == best_.end() || it->second == none) return std::nullopt;
        return it->second;
    }

  private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::unordered_map<std::string, std::size_t> best_;
};

// An early failure clears both names, while a parsed face has at least the subfamily "Regular".
bool has_table_names(const FontRecord& r) { return !r.subfamily_name.empty() || !r.postscript_name.empty(); }

}  // namespace

std::optional<std::string> health_grade_of(const FontRecord& record) {
    if (!record.corrupted) return std::nullopt;
    const bool damaged = record.corruption_reason && record.corruption_reason->starts_with(damaged_prefix);
    return std::string(damaged ? grade_damaged : grade_unusable);
}

void grade_corrupted(std::vector<FontRecord>& records) { grade_corrupted(records, RecordKeys::of(records)); }

void grade_corrupted(std::vector<FontRecord>& records, const RecordKeys& keys) {
    Candidates candidates;
    std::unordered_set<std::string> families;  // lower-cased, of the wanted family keys
    bool any = false;
    for (auto& r : records) {
        if (!r.corrupted) continue;
        r.health_grade = health_grade_of(r);
        // Drops a path left by an earlier grading, since that match may no longer exist.
        r.intact_copy.reset();
        if (!has_table_names(r)) continue;
        any = true;
        if (!trim_white_space(r.postscript_name).empty()) candidates.want("ps:" + lowered(r.postscript_name));
        if (!trim_white_space(r.family_name).empty()) {
            candidates.want(family_key(r.family_name, r.subfamily_name));
            families.insert(lowered(r.family_name));
        }
    }
    if (!any) return;
    // Every healthy record's name key is at hand; its family key is made only when its family is wanted.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const FontRecord& r = records[i];
        if (r.corrupted) continue;
        const std::string name(keys.name(i));
        candidates.offer(name, i, records);
        // A record with any other name key is offered under that key alone.
        if (!name.starts_with("ps:")) continue;
        std::string room;
        if (families.contains(std::string(trim_white_space_into(keys.family(i), room))))
            candidates.offer(family_key(r.family_name, r.subfamily_name), i, records);
    }
    for (auto& r : records) {
        if (!r.corrupted || !has_table_names(r)) continue;
        // The PostScript name decides first; family and subfamily count only when it finds
        // nothing.
        std::optional<std::size_t> found;
        if (!trim_white_space(r.postscript_name).empty())
            found = candidates.best("ps:" + lowered(r.postscript_name));
        if (!found && !trim_white_space(r.family_name).empty())
            found = candidates.best(family_key(r.family_name, r.subfamily_name));
        if (found) r.intact_copy = records[*found].path;
    }
}

}  // namespace kernwell

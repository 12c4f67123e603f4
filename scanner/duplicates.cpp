#include "scanner/duplicates.h"

namespace kernwell {

std::vector<DuplicateGroup> group_duplicates(std::vector<FontRecord>&) { return {}; }

std::size_t pick_master(const std::vector<FontRecord>&, const std::vector<std::size_t>& members) {
    return members.front();
}

void build_breakdowns(const std::vector<FontRecord>& records, ScanReport& report) {
    report.total_fonts = records.size();
    for (const auto& r : records) {
        if (r.is_protected) ++report.protected_count;
        if (!r.is_protected && !r.corrupted) ++report.extractable_count;
        if (r.is_duplicate_extra) ++report.duplicate_extra_count;
        if (r.corrupted) report.corrupted_fonts.push_back(r);
    }
    report.corrupted_count = report.corrupted_fonts.size();
    report.duplicate_groups_count = report.duplicate_groups.size();
}

}  // namespace kernwell

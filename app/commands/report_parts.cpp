#include "app/commands/report_parts.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <fmt/core.h>

#include "core/freed_memory.h"
#include "core/json_form.h"
#include "core/threads.h"
#include "scanner/scan.h"

namespace kernwell {

namespace {

// Where each duplicate group's member and each corrupted file lies in "fonts", list by list; `none` for a
// record that is no font of the report.
struct ListedPlaces {
    std::vector<std::vector<std::size_t>> groups;
    std::vector<std::size_t> corrupted;
};

constexpr std::size_t none = static_cast<std::size_t>(-1);
constexpr std::size_t fonts_per_thread = 16384;

bool same_shape(const ListedPlaces& places, const std::vector<DuplicateGroup>& groups,
                const std::vector<FontRecord>& corrupted) {
    if (places.groups.size() != groups.size() || places.corrupted.size() != corrupted.size()) return false;
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (places.groups[g].size() != groups[g].items.size()) return false;
    return true;
}

// Each listed path takes the first place in "fonts" that holds it. The fonts are looked up on several threads
// (the index is only read meanwhile): 150,000 paths hashed one after another took the scan's answer 45 ms.
ListedPlaces looked_up(const std::vector<FontRecord>& fonts, const std::vector<DuplicateGroup>& groups,
                       const std::vector<FontRecord>& corrupted) {
    using Index = std::unordered_map<std::string_view, std::size_t>;
    Index index;
    std::size_t listed = corrupted.size();
    for (const auto& group : groups) listed += group.items.size();
    index.reserve(listed);
    for (const auto& group : groups)
        for (const auto& record : group.items) index.emplace(record.path, none);
    for (const auto& record : corrupted) index.emplace(record.path, none);

    using Hit = std::pair<Index::iterator, std::size_t>;
    const std::size_t threads = std::clamp<std::size_t>(fonts.size() / fonts_per_thread, 1,
                                                        std::min<std::size_t>(8, available_threads()));
    const std::size_t chunk = (fonts.size() + threads - 1) / threads;
    std::vector<std::vector<Hit>> hits(threads);
    const auto look_up = [&](std::size_t t) {
        const std::size_t end = std::min(fonts.size(), (t + 1) * chunk);
        for (std::size_t i = t * chunk; i < end; ++i)
            if (const auto it = index.find(fonts[i].path); it != index.end()) hits[t].emplace_back(it, i);
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(look_up, t);
    look_up(0);
    for (auto& helper : helpers) helper.join();
    for (const auto& part : hits)
        for (const auto& [it, i] : part)
            if (it->second == none) it->second = i;

    ListedPlaces places;
    for (const auto& group : groups) {
        auto& list = places.groups.emplace_back();
        for (const auto& record : group.items) list.push_back(index.at(record.path));
    }
    for (const auto& record : corrupted) places.corrupted.push_back(index.at(record.path));
    return places;
}

// Group members and corrupted files are also in "fonts": each is written as its index there when it is the
// same record, which keeps the summary small enough to parse within a frame; any other record is written
// whole.
class RecordRefs {
  public:
    // Places the scan gave are of the same records; places looked up by path are checked record by record.
    RecordRefs(const std::vector<FontRecord>& fonts, bool from_scan) : fonts_(fonts), from_scan_(from_scan) {}

    void write(std::string& out, const FontRecord& record, std::size_t place) const {
        if (place < fonts_.size() && fonts_[place].path == record.path &&
            (from_scan_ || fonts_[place] == record))
            out += std::to_string(place);
        else
            out += encode(record);
    }

    void write(std::string& out, const std::vector<FontRecord>& records,
               const std::vector<std::size_t>& places) const {
        out += '[';
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i > 0) out += ',';
            write(out, records[i], places[i]);
        }
        out += ']';
    }

  private:
    const std::vector<FontRecord>& fonts_;
    bool from_scan_;
};

void write_groups(std::string& out, const std::vector<DuplicateGroup>& groups, const ListedPlaces& places,
                  const RecordRefs& refs) {
    out += '[';
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const DuplicateGroup& g = groups[i];
        if (i > 0) out += ',';
        out += fmt::format(R"({{"group_id":{},"display_name":{},"reason":{},"master_path":{},"items":)",
                           encode_text(g.group_id), encode_text(g.display_name), encode_text(g.reason),
                           encode_text(g.master_path));
        refs.write(out, g.items, places.groups[i]);
        out += R"(,"served_path":)";
        out += g.served_path ? encode_text(*g.served_path) : std::string("null");
        out += '}';
    }
    out += ']';
}

// Freeing the 31,500 copied records of a scan of 150,000 fonts held the scan's answer for about 50 ms: many
// are freed on a thread of their own, while the page fetches the report; a few here and now.
void free_meanwhile(std::vector<DuplicateGroup> groups, std::vector<FontRecord> corrupted) {
    std::size_t records = corrupted.size();
    for (const auto& group : groups) records += group.items.size();
    if (records < 4096) return;
    std::thread([groups = std::move(groups), corrupted = std::move(corrupted)]() mutable {
        groups = {};
        corrupted = {};
        give_back_freed_memory();
    }).detach();
}

// The report's own encoding with the two record lists written by reference; they are its last two keys. They
// are written first, and their copies of the fonts' records let go before the rest is encoded.
std::string encode_summary(ScanReport& report, const std::vector<FontRecord>& fonts) {
    std::string tail = R"(,"duplicate_groups":)";
    {
        auto groups = std::move(report.duplicate_groups);
        auto corrupted = std::move(report.corrupted_fonts);
        // A scan says where its listed records lie; a report put together otherwise has them looked up.
        ListedPlaces places{std::move(report.duplicate_item_places), std::move(report.corrupted_places)};
        report.duplicate_groups.clear();
        report.corrupted_fonts.clear();
        const bool from_scan = same_shape(places, groups, corrupted);
        if (!from_scan) places = looked_up(fonts, groups, corrupted);
        const RecordRefs refs(fonts, from_scan);
        write_groups(tail, groups, places, refs);
        tail += R"(,"corrupted_fonts":)";
        refs.write(tail, corrupted, places.corrupted);
        tail += '}';
        free_meanwhile(std::move(groups), std::move(corrupted));
    }
    give_back_freed_memory();
    std::string out = encode(report);
    constexpr std::string_view empty_tail = R"(,"duplicate_groups":[],"corrupted_fonts":[]})";
    if (!out.ends_with(empty_tail))
        throw std::logic_error("the report's last keys are not the two record lists");
    out.resize(out.size() - empty_tail.size());
    out += tail;
    return out;
}

}  // namespace

ReportParts split_report(ScanReport report, std::size_t fonts_per_slice) {
    ReportParts parts;
    parts.fonts_per_slice = std::max<std::size_t>(1, fonts_per_slice);
    parts.fonts = std::move(report.fonts);
    report.fonts.clear();
    parts.summary = encode_summary(report, parts.fonts);
    // The encoding's pieces, made on every core, were freed in each thread's own pool.
    give_back_freed_memory();
    return parts;
}

std::size_t ReportParts::slice_count() const {
    return (fonts.size() + fonts_per_slice - 1) / fonts_per_slice;
}

std::string ReportParts::font_slice(std::size_t k) const {
    const std::size_t begin = std::min(fonts.size(), k * fonts_per_slice);
    const std::size_t end = std::min(fonts.size(), begin + fonts_per_slice);
    std::string out;
    out.reserve((end - begin) * 1000 + 2);
    out += '[';
    for (std::size_t i = begin; i < end; ++i) {
        if (i > begin) out += ',';
        out += encode(fonts[i]);
    }
    out += ']';
    return out;
}

std::string report_handle_json(unsigned long long report_id, const ReportParts& parts) {
    return fmt::format(R"({{"report_id":{},"fonts":{},"slices":{}}})", report_id, parts.fonts.size(),
                       parts.slice_count());
}

}  // namespace kernwell

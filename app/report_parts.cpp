/*
 * Splits a scan report into JSON texts: a summary, and slices of the font list that are encoded in
 * parallel. The order in split_report matters: the summary and the path list read the font
 * records, while encoding a slice empties them, so the slices come last. Within the summary,
 * records that also appear in the font list shrink to their index there.
 */
#include "app/report_parts.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <fmt/core.h>

#include "core/json_form.h"
#include "scanner/scan.h"

namespace kernwell {

namespace {

// Each record is freed once it is encoded, so the records and their text are never both held whole.
std::string encode_slice(std::vector<FontRecord>& fonts, std::size_t begin, std::size_t end) {
    std::string out;
    out.reserve((end - begin) * 900 + 2);
    out += '[';
    for (std::size_t i = begin; i < end; ++i) {
        if (i > begin) out += ',';
        out += encode(fonts[i]);
        fonts[i] = FontRecord{};
    }
    out += ']';
    // Gives back what the reserve overestimated, since the slice is kept in the result.
    out.shrink_to_fit();
    return out;
}

// Group members and corrupted files are also in "fonts": each is written as its index there when it is the same
// record, which keeps the summary small enough to parse within a frame; any other record is written whole.
class RecordRefs {
  public:
    // The keys are views into the records' own paths, so fonts must outlive this object and stay
    // unchanged. When two records share a path, emplace keeps the first index.
    explicit RecordRefs(const std::vector<FontRecord>& fonts) : fonts_(fonts) {
        index_.reserve(fonts.size());
        for (std::size_t i = 0; i < fonts.size(); ++i) index_.emplace(fonts[i].path, i);
    }

    void write(std::string& out, const FontRecord& record) const {
        const std::string whole = encode(record);
        const auto it = index_.find(record.path);
        // A matching path is not enough: the encoded texts must be equal too, or the index would
        // stand for a record with other contents.
        if (it != index_.end() && encode(fonts_[it->second]) == whole)
            out += std::to_string(it->second);
        else
            out += whole;
    }

    void write(std::string& out, const std::vector<FontRecord>& records) const {
        out += '[';
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (i > 0) out += ',';
            write(out, records[i]);
        }
        out += ']';
    }

  private:
    const std::vector<FontRecord>& fonts_;
    std::unordered_map<std::string_view, std::size_t> index_;
};

void write_groups(std::string& out, const std::vector<DuplicateGroup>& groups, const RecordRefs& refs) {
    out += '[';
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const DuplicateGroup& g = groups[i];
        if (i > 0) out += ',';
        out += fmt::format(R"({{"group_id":{},"display_name":{},"reason":{},"master_path":{},"items":)",
                           encode_text(g.group_id), encode_text(g.display_name), encode_text(g.reason),
                           encode_text(g.master_path));
        refs.write(out, g.items);
        out += '}';
    }
    out += ']';
}

// The report's own encoding with the two record lists written by reference; they are its last two keys.
std::string encode_summary(ScanReport& report, const std::vector<FontRecord>& fonts) {
    // Taken out first, so that encode() writes both lists as empty and the known tail can be cut
    // off.
    const auto groups = std::move(report.duplicate_groups);
    const auto corrupted = std::move(report.corrupted_fonts);
    report.duplicate_groups.clear();
    report.corrupted_fonts.clear();
    std::string out = encode(report);
    constexpr std::string_view empty_tail = R"(,"duplicate_groups":[],"corrupted_fonts":[]})";
    if (!out.ends_with(empty_tail)) throw std::logic_error("the report's last keys are not the two record lists");
    // The tail includes the closing brace, which is added again at the end.
    out.resize(out.size() - empty_tail.size());
    const RecordRefs refs(fonts);
    out += R"(,"duplicate_groups":)";
    write_groups(out, groups, refs);
    out += R"(,"corrupted_fonts":)";
    refs.write(out, corrupted);
    out += '}';
    return out;
}

}  // namespace

ReportParts split_report(ScanReport report, std::size_t fonts_per_slice) {
    ReportParts parts;
    // A slice size of zero would divide by zero below.
    parts.fonts_per_slice = std::max<std::size_t>(1, fonts_per_slice);
    std::vector<FontRecord> fonts = std::move(report.fonts);
    report.fonts.clear();
    parts.summary = encode_summary(report, fonts);
    report = ScanReport{};

    parts.paths.reserve(fonts.size());
    for (const auto& font : fonts) parts.paths.push_back(font.path);
    // Rounds up: 5 fonts at 2 per slice give (5 + 2 - 1) / 2 = 3 slices, the last with one font.
    // No fonts give no slices and no workers.
    const std::size_t slices = (fonts.size() + parts.fonts_per_slice - 1) / parts.fonts_per_slice;
    parts.font_slices.resize(slices);
    const std::size_t workers = std::min(slices, available_threads());
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            // Each worker strides through its own slices: with 2 workers and 5 slices, one takes
            // 0, 2 and 4, the other 1 and 3. No slice or record is shared, so no lock is needed.
            for (std::size_t s = w; s < slices; s += workers) {
                const std::size_t begin = s * parts.fonts_per_slice;
                parts.font_slices[s] =
                    encode_slice(fonts, begin, std::min(fonts.size(), begin + parts.fonts_per_slice));
            }
        });
    // Destroying a jthread joins it, so all slices are complete before parts is returned.
    threads.clear();
    return parts;
}

std::string report_handle_json(unsigned long long report_id, const ReportParts& parts) {
    // Five fonts in three slices under id 7 give {"report_id":7,"fonts":5,"slices":3}.
    return fmt::format(R"({{"report_id":{},"fonts":{},"slices":{}}})", report_id, parts.paths.size(),
                       parts.font_slices.size());
}

}  // namespace kernwell

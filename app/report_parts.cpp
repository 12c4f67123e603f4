#include "app/report_parts.h"

#include <algorithm>
#include <thread>

#include <fmt/core.h>

#include "core/json_form.h"
#include "scanner/scan.h"

namespace kernwell {

namespace {

std::string encode_slice(const std::vector<FontRecord>& fonts, std::size_t begin, std::size_t end) {
    std::string out;
    out.reserve((end - begin) * 900 + 2);
    out += '[';
    for (std::size_t i = begin; i < end; ++i) {
        if (i > begin) out += ',';
        out += encode(fonts[i]);
    }
    out += ']';
    return out;
}

}  // namespace

ReportParts split_report(ScanReport report, std::size_t fonts_per_slice) {
    ReportParts parts;
    parts.fonts_per_slice = std::max<std::size_t>(1, fonts_per_slice);
    std::vector<FontRecord> fonts = std::move(report.fonts);
    report.fonts.clear();
    parts.summary = encode(report);
    report = ScanReport{};

    parts.paths.reserve(fonts.size());
    for (const auto& font : fonts) parts.paths.push_back(font.path);
    const std::size_t slices = (fonts.size() + parts.fonts_per_slice - 1) / parts.fonts_per_slice;
    parts.font_slices.resize(slices);
    const std::size_t workers = std::min(slices, available_threads());
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            for (std::size_t s = w; s < slices; s += workers) {
                const std::size_t begin = s * parts.fonts_per_slice;
                parts.font_slices[s] =
                    encode_slice(fonts, begin, std::min(fonts.size(), begin + parts.fonts_per_slice));
            }
        });
    threads.clear();
    return parts;
}

std::string report_handle_json(unsigned long long report_id, const ReportParts& parts) {
    return fmt::format(R"({{"report_id":{},"fonts":{},"slices":{}}})", report_id, parts.paths.size(),
                       parts.font_slices.size());
}

}  // namespace kernwell

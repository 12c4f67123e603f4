/*
 * Checks that a report cut up by split_report can be joined again into exactly the text encode
 * gives for the whole. The main test scans installed fonts, splits the report at several slice
 * sizes and rebuilds it through reassembled; the others cover a report with no fonts and the
 * counts in the handle.
 */
#include "app/report_parts.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "core/json_form.h"
#include "scanner/scan.h"

namespace kernwell {
namespace {

// The page's way of putting the parts together: the slices' items, in order, in place of the empty "fonts".
std::string reassembled(const ReportParts& parts) {
    std::string fonts;
    for (const auto& slice : parts.font_slices) {
        EXPECT_GE(slice.size(), 2u);
        EXPECT_EQ(slice.front(), '[');
        EXPECT_EQ(slice.back(), ']');
        // The brackets of each slice are dropped and the contents joined by commas: [a,b] and [c]
        // become a,b,c.
        if (!fonts.empty()) fonts += ',';
        fonts.append(slice, 1, slice.size() - 2);
    }
    std::string text = parts.summary;
    const std::string empty = "\"fonts\":[]";
    const auto at = text.find(empty);
    EXPECT_NE(at, std::string::npos);
    text.replace(at, empty.size(), "\"fonts\":[" + fonts + "]");
    return text;
}

// At least five fonts are required, so that slices of 1 and of 3 both give more than one slice.
ScanReport real_report() {
    auto report = scan_fonts("/usr/share/fonts/truetype/dejavu");
    EXPECT_TRUE(report.has_value());
    EXPECT_GT(report->fonts.size(), 4u);
    return *report;
}

TEST(ReportParts, PutBackTogetherTheyAreTheWholeReport) {
    const ScanReport report = real_report();
    const std::string whole = encode(report);
    for (std::size_t per_slice : {std::size_t{1}, std::size_t{3}, report.fonts.size(), std::size_t{2000}}) {
        const ReportParts parts = split_report(report, per_slice);
        // Rounds up to count a partly filled last slice: 7 fonts at 3 per slice give (7 + 2) / 3 =
        // 3.
        EXPECT_EQ(parts.font_slices.size(), (report.fonts.size() + per_slice - 1) / per_slice) << per_slice;
        EXPECT_EQ(reassembled(parts), whole) << per_slice;
        ASSERT_EQ(parts.paths.size(), report.fonts.size());
        for (std::size_t i = 0; i < report.fonts.size(); ++i) EXPECT_EQ(parts.paths[i], report.fonts[i].path);
    }
}

TEST(ReportParts, AReportWithoutFontsHasNoSlices) {
    ScanReport report;
    report.scope = "custom";
    // Passes a copy, since the report is encoded again below for the comparison.
    const ReportParts parts = split_report(report);
    EXPECT_TRUE(parts.font_slices.empty());
    EXPECT_EQ(parts.summary, encode(report));
    EXPECT_EQ(report_handle_json(7, parts), R"({"report_id":7,"fonts":0,"slices":0})");
}

TEST(ReportParts, TheHandleCountsFontsAndSlices) {
    const ReportParts parts = split_report(real_report(), 2);
    EXPECT_EQ(report_handle_json(12, parts), fmt::format(R"({{"report_id":12,"fonts":{},"slices":{}}})",
                                                         parts.paths.size(), parts.font_slices.size()));
}

}  // namespace
}  // namespace kernwell

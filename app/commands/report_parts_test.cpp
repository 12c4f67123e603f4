/*
 * Checks that the summary and slices of a split report join up to the same JSON as the whole
 * report, and that a listed record becomes an index only where it matches the font at that place.
 * Both sources of places are covered: those a scan hands over, and those looked up by path when
 * the lists were put together by hand. Most of the tests scan the DejaVu folder under /usr/share,
 * so that folder must exist and hold more than four fonts.
 */
#include "app/commands/report_parts.h"

#include <algorithm>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "core/json_form.h"
#include "scanner/scan.h"
#include "scanner/test_fonts.h"

namespace kernwell {
namespace {

// The page's way of putting the parts together: the slices' items, in order, as "fonts", and each number in
// the two record lists replaced by that font.
std::string reassembled(const ReportParts& parts) {
    Json report = Json::parse(parts.summary);
    EXPECT_EQ(report["fonts"], Json::array());
    for (std::size_t k = 0; k < parts.slice_count(); ++k)
        for (auto& font : Json::parse(parts.font_slice(k))) report["fonts"].push_back(font);
    // Runs only after all slices are joined, because a number counts from the start of the whole
    // font list and may point into any slice.
    const auto resolve = [&](Json& records) {
        for (auto& record : records)
            if (record.is_number()) record = report["fonts"].at(record.get<std::size_t>());
    };
    for (auto& group : report["duplicate_groups"]) resolve(group["items"]);
    resolve(report["corrupted_fonts"]);
    return compact_json(report);
}

// Parsed and written again so that both sides of a comparison go through compact_json and
// differences in text layout do not matter.
std::string whole(const ScanReport& report) { return compact_json(Json::parse(encode(report))); }

std::size_t numbers_in(const Json& records) {
    return std::ranges::count_if(records, [](const Json& r) { return r.is_number(); });
}

ScanReport real_report() {
    auto report = scan_fonts("/usr/share/fonts/truetype/dejavu");
    EXPECT_TRUE(report.has_value());
    EXPECT_GT(report->fonts.size(), 4u);
    return *report;
}

TEST(ReportParts, PutBackTogetherTheyAreTheWholeReport) {
    const ScanReport report = real_report();
    // Covers one font per slice, a size that may leave a shorter last slice, exactly one full
    // slice, and a slice larger than a small report.
    for (std::size_t per_slice : {std::size_t{1}, std::size_t{3}, report.fonts.size(), std::size_t{2000}}) {
        // split_report consumes its argument, but a const report is passed as a copy and stays
        // whole for the comparisons.
        const ReportParts parts = split_report(report, per_slice);
        EXPECT_EQ(parts.slice_count(), (report.fonts.size() + per_slice - 1) / per_slice) << per_slice;
        EXPECT_EQ(reassembled(parts), whole(report)) << per_slice;
        ASSERT_EQ(parts.fonts.size(), report.fonts.size());
        for (std::size_t i = 0; i < report.fonts.size(); ++i)
            EXPECT_EQ(parts.fonts[i].path, report.fonts[i].path);
        // The last slice holds what the full ones leave over: 8 fonts in slices of 3 make 3
        // slices, and the last has 8 - 2 * 3 = 2.
        const std::size_t last = parts.slice_count() - 1;
        EXPECT_EQ(Json::parse(parts.font_slice(last)).size(), report.fonts.size() - last * per_slice)
            << per_slice;
    }
}

TEST(ReportParts, GroupMembersAndCorruptedFilesAreWrittenAsTheirIndexWhenTheSameRecord) {
    ScanReport report = real_report();
    ASSERT_GE(report.fonts.size(), 4u);
    DuplicateGroup group{"g1", "DejaVu", "content", report.fonts[1].path, {report.fonts[1], report.fonts[3]}};
    // Keeps the path of fonts[2] but not its size, so the lookup finds a place and the full
    // comparison then rejects it; the record must be written whole.
    FontRecord changed = report.fonts[2];
    changed.size_bytes += 1;
    FontRecord elsewhere = report.fonts[0];
    // No font has this path, so the lookup yields no place and the record is written whole as
    // well.
    elsewhere.path = "/nowhere/else.ttf";
    // The test relies on these lists differing in shape from any places the scan left in the
    // report; only then are records looked up by path and compared in full.
    report.duplicate_groups = {group, DuplicateGroup{"g2", "x", "name", changed.path, {changed, elsewhere}}};
    report.corrupted_fonts = {report.fonts[0], changed};
    const ReportParts parts = split_report(report, 2);
    const Json summary = Json::parse(parts.summary);
    // Indices count through the whole list and not within a slice: with 2 fonts per slice, font 3
    // lies in the second one.
    EXPECT_EQ(summary["duplicate_groups"][0]["items"], Json::parse("[1,3]"));
    EXPECT_EQ(numbers_in(summary["duplicate_groups"][1]["items"]), 0u);
    EXPECT_EQ(summary["corrupted_fonts"][0], 0);
    EXPECT_TRUE(summary["corrupted_fonts"][1].is_object());
    EXPECT_EQ(reassembled(parts), whole(report));
}

// A scan's report says where its group members and corrupted files lie, and they are written as those places.
TEST(ReportParts, AScansListedRecordsAreWrittenAsThePlacesItGave) {
    test_fonts::TempDir dir;
    const std::filesystem::path dejavu = "/usr/share/fonts/truetype/dejavu";
    // Three copies of one file under different names make up the single duplicate group expected
    // below.
    for (const char* name : {"b.ttf", "a.ttf", "c/z.ttf"}) {
        std::filesystem::create_directories((dir.path() / name).parent_path());
        std::filesystem::copy_file(dejavu / "DejaVuSans.ttf", dir.path() / name);
    }
    // Five zero bytes are no font, which gives the scan its one corrupted file.
    dir.write("broken.ttf", test_fonts::Bytes(5, 0));
    auto report = scan_fonts(dir.path().string());
    ASSERT_TRUE(report) << report.error();
    ASSERT_EQ(report->duplicate_groups.size(), 1u);
    ASSERT_EQ(report->corrupted_fonts.size(), 1u);
    // The expected values are taken now because the report is moved into split_report below.
    const Json expected_items = report->duplicate_item_places[0];
    const std::size_t corrupted_place = report->corrupted_places[0];
    const std::string whole_text = whole(*report);
    const ReportParts parts = split_report(std::move(*report), 2);
    const Json summary = Json::parse(parts.summary);
    EXPECT_EQ(summary["duplicate_groups"][0]["items"], expected_items);
    EXPECT_EQ(summary["corrupted_fonts"][0], corrupted_place);
    EXPECT_EQ(reassembled(parts), whole_text);
}

// A large report looks its listed records up on several threads and frees their copies on another: each is
// still written as the first place in "fonts" that holds its path, wherever that place lies.
TEST(ReportParts, ALargeReportsListedRecordsAreTheirFirstPlaces) {
    const ScanReport real = real_report();
    // At 16384 fonts per thread, 33000 fonts ask for two lookup threads, if the machine offers
    // that many. The groups below list over 9000 records, more than the 4096 from which their
    // copies are freed on another thread.
    constexpr std::size_t count = 33000;
    ScanReport report = real;
    report.fonts.clear();
    for (std::size_t i = 0; i < count; ++i) {
        FontRecord font = real.fonts[i % real.fonts.size()];
        // The running number makes each path unique, so a path has one place until the last font
        // is overwritten below.
        font.path = fmt::format("/library/{:05}/{}", i, font.file_name);
        report.fonts.push_back(font);
    }
    // Places 20000 and 32999 now hold the same path, and the lookup has to settle on the lower
    // one.
    report.fonts[count - 1] = report.fonts[20000];
    report.duplicate_groups.clear();
    // The bound keeps i + 1 at count - 2 or below, so no group made here includes the repeated
    // font in the last place.
    for (std::size_t i = 0; i + 2 < count; i += 7)
        report.duplicate_groups.push_back(DuplicateGroup{fmt::format("g{}", i),
                                                         "x",
                                                         "content",
                                                         report.fonts[i].path,
                                                         {report.fonts[i], report.fonts[i + 1]}});
    // Its member is taken from place 32999 but must be written as 20000.
    report.duplicate_groups.push_back(
        DuplicateGroup{"twice", "x", "content", report.fonts[count - 1].path, {report.fonts[count - 1]}});
    report.corrupted_fonts = {report.fonts[count - 2]};
    const ReportParts parts = split_report(report);
    const Json summary = Json::parse(parts.summary);
    const Json& groups = summary["duplicate_groups"];
    ASSERT_EQ(groups.size(), report.duplicate_groups.size());
    // Group g starts at font 7 * g, so group 3 holds fonts 21 and 22. The loop stops before the
    // last group, which is checked on its own.
    for (std::size_t g = 0; g + 1 < groups.size(); ++g)
        EXPECT_EQ(groups[g]["items"], Json::array({7 * g, 7 * g + 1})) << g;
    EXPECT_EQ(groups.back()["items"], Json::array({20000}));
    EXPECT_EQ(summary["corrupted_fonts"], Json::array({count - 2}));
    EXPECT_EQ(reassembled(parts), whole(report));
}

TEST(ReportParts, AReportWithoutFontsHasNoSlices) {
    ScanReport report;
    report.scope = "custom";
    const ReportParts parts = split_report(report);
    EXPECT_EQ(parts.slice_count(), 0u);
    // With no fonts and both record lists empty, nothing is moved out or replaced, so the summary
    // equals the full encoding byte for byte.
    EXPECT_EQ(parts.summary, encode(report));
    EXPECT_EQ(reassembled(parts), whole(report));
    EXPECT_EQ(report_handle_json(7, parts), R"({"report_id":7,"fonts":0,"slices":0})");
}

TEST(ReportParts, TheHandleCountsFontsAndSlices) {
    const ReportParts parts = split_report(real_report(), 2);
    // The handle's "fonts" is the number of fonts, not the fonts themselves, and an odd number of
    // them adds a slice for the last one.
    EXPECT_EQ(report_handle_json(12, parts), fmt::format(R"({{"report_id":12,"fonts":{},"slices":{}}})",
                                                         parts.fonts.size(), parts.slice_count()));
}

}  // namespace
}  // namespace kernwell

/*
 * Tests the path parser from both sides: a table of paths with the exact address each must give,
 * and a list of paths that must give none. Each check prints its path, so a failure names its row.
 */
#include "app/window/report_address.h"

#include <gtest/gtest.h>

namespace kernwell {
namespace {

using Kind = ReportAddress::Kind;

TEST(ReportAddress, NamesTheSummaryTheSlicesAndThePreviews) {
    // The 18-digit id is the longest the parser accepts; the list of refused paths below holds one
    // of 19 digits. A summary has no index, so 0 is expected there.
    const struct {
        const char* path;
        Kind kind;
        unsigned long long id;
        std::size_t index;
    } cases[] = {
        {"/report/1/summary", Kind::Summary, 1, 0},
        {"/report/42/fonts/0", Kind::FontSlice, 42, 0},
        {"/report/42/fonts/17", Kind::FontSlice, 42, 17},
        {"/preview/3/0", Kind::Preview, 3, 0},
        {"/preview/3/149999", Kind::Preview, 3, 149999},
        {"/preview/123456789012345678/5", Kind::Preview, 123456789012345678ull, 5},
    };
    for (const auto& c : cases) {
        const auto address = report_address(c.path);
        // This must be an ASSERT: the checks below dereference the optional, which is undefined
        // when it is empty.
        ASSERT_TRUE(address.has_value()) << c.path;
        EXPECT_EQ(address->kind, c.kind) << c.path;
        EXPECT_EQ(address->report_id, c.id) << c.path;
        EXPECT_EQ(address->index, c.index) << c.path;
    }
}

TEST(ReportAddress, AnythingElseNamesNothing) {
    // The rows cover missing, empty and surplus segments, trailing slashes, other head words, a
    // missing first slash, and numbers spelled with a sign, a leading zero, an exponent, a space
    // or a hex prefix. The path with ".." is refused because segments remain after the third;
    // nothing is resolved as a file path.
    for (const char* path : {"",
                             "/",
                             "/report",
                             "/report/",
                             "/report/1",
                             "/report/1/",
                             "/report/1/summary/",
                             "/report/1/summary/2",
                             "/report/1/fonts",
                             "/report/1/fonts/",
                             "/report/1/fonts/1/2",
                             "/report/x/summary",
                             "/report/-1/summary",
                             "/report/+1/summary",
                             "/report/01/summary",
                             "/report/1/fonts/01",
                             "/report/1/fonts/1e3",
                             "/report/1/fonts/ 1",
                             "/report/1234567890123456789/summary",
                             "/preview/1",
                             "/preview/1/",
                             "/preview/1/2/3",
                             "/preview/1/-2",
                             "/preview/1/../../etc/passwd",
                             "/preview//1",
                             "report/1/summary",
                             "/reports/1/summary",
                             "/preview/1/0x10",
                             "/index.html"})
        EXPECT_FALSE(report_address(path).has_value()) << path;
}

}  // namespace
}  // namespace kernwell

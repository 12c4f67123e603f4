#include "operations/protection_guard.h"

#include <gtest/gtest.h>

#include "operations/test_support.h"
#include "scanner/inspect.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

TEST(MustStayInPlace, DistributionFontsUnderAnySpellingOfTheirPath) {
    TempDir dir;
    const fs::path system = system_fonts(1).front();
    const std::string tail = system.native().substr(std::string("/usr/share/fonts").size());
    fs::create_symlink(system, dir / "link.ttf");
    const auto own = copy_fonts({system}, dir / "own").front();
    struct Case {
        std::string path;
        bool stays;
    };
    const Case cases[] = {
        {system.native(), true},
        {"/" + system.native(), true},
        {"/usr//share/fonts" + tail, true},
        {"/usr/share/../share/fonts" + tail, true},
        {(dir / "link.ttf").native(), true},
        {own, false},
    };
    for (const auto& c : cases) {
        FontRecord record = inspect_font(c.path);
        record.is_protected = false;  // the resolved path alone must decide
        record.family_name = "Kernwell Test Family";
        EXPECT_EQ(must_stay_in_place(record, c.path), c.stays) << c.path;
    }
}

}  // namespace
}  // namespace kernwell

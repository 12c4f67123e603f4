// Every font of Debian's fonts-* packages (scripts/setup --all-fonts) through the real scan: the health
// checks that follow the product's own call no sound font corrupted, only the fonts known to be damaged.
#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/run_process.h"

namespace kernwell {
namespace {

// The damaged fonts of the distribution, by file name, with the reason they get (OTS refuses them too).
const std::map<std::string, std::string> known_damaged{
    {"KonatuTohaba.ttf", "Damaged font data: the EBDT table does not match its checksum"},
    {"cyrvetic.ttf", "Damaged font data: the cmap table does not match its checksum"},
    {"timrom.ttf", "Damaged font data: the cmap table does not match its checksum"},
};

// The reasons of the checks after the product's own, and a cut file.
bool from_the_health_checks(const std::string& reason) {
    return reason.starts_with("Damaged font data: ") || reason.starts_with("Broken ") ||
           reason == "Corrupted font tables: MalformedFont";
}

// CI installs the fonts and sets KERNWELL_ALL_FONTS, so there they must be present.
bool all_fonts_required() {
    for (const char* name : {"KERNWELL_ALL_FONTS", "CI"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0' && std::string(value) != "0" && std::string(value) != "false")
            return true;
    }
    return false;
}

TEST(NoFalseAlarm, OnlyTheKnownDamagedDistributionFontsAreFlagged) {
    const auto result =
        kernwell::testing::run_process({KERNWELL_BINARY, "invoke", "cmd_scan_fonts",
                                        nlohmann::json{{"customDir", "/usr/share/fonts"}}.dump()});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const auto report = nlohmann::json::parse(result.out);
    std::map<std::string, std::string> flagged;
    for (const auto& font : report["fonts"]) {
        if (!font["corrupted"].get<bool>()) continue;
        const auto name = font["file_name"].get<std::string>();
        const auto reason = font["corruption_reason"].get<std::string>();
        if (from_the_health_checks(reason)) {
            flagged[name] = reason;
        } else {
            std::cout << "corrupted by the product's own checks: " << font["path"].get<std::string>() << ": "
                      << reason << "\n";
        }
    }
    // Whatever is installed: nothing but a known damaged font is flagged.
    for (const auto& [name, reason] : flagged) {
        const auto known = known_damaged.find(name);
        EXPECT_TRUE(known != known_damaged.end() && known->second == reason) << name << ": " << reason;
    }
    const std::size_t fonts = report["fonts"].size();
    if (fonts < 5000 && !all_fonts_required())
        GTEST_SKIP() << "checked " << fonts << " installed fonts; every fonts-* package needs scripts/setup "
                     << "--all-fonts (KERNWELL_ALL_FONTS=1 makes their absence a failure)";
    EXPECT_GE(fonts, 5000u) << "every fonts-* package (scripts/setup --all-fonts)";
    EXPECT_EQ(flagged, known_damaged);
}

}  // namespace
}  // namespace kernwell

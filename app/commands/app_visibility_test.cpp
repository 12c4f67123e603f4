// What applications really get, marked on a real scan by the real process against fontconfig's own answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json_form.h"
#include "operations/test_support.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

const fs::path kDejavu = "/usr/share/fonts/truetype/dejavu";

class AppVisibility : public ::testing::Test {
  protected:
    // Declared first because home and user_fonts are built from it, and members are initialised in
    // the order of their declaration.
    TempDir dir;
    fs::path home = dir / "home";
    fs::path user_fonts = home / ".local/share/fonts";

    void SetUp() override {
        // Values inherited from the developer's session could point the font, cache or
        // configuration folders away from the temporary home, and the results would then depend on
        // the machine.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "FONTCONFIG_FILE"})
            ::unsetenv(name);
        fs::create_directories(home / "Documents");
    }
    std::string font(const fs::path& path, const char* source = "DejaVuSans.ttf") {
        // A real font under a new name: the bytes, and so the family and style names inside, stay
        // those of the source, whatever the file is called.
        write_bytes(path, read_bytes(kDejavu / source));
        return path.native();
    }
    Json scan(const fs::path& folder) {
        const auto r = invoke(home, "cmd_scan_fonts", Json{{"customDir", folder.native()}}.dump());
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return Json::parse(r.out);
    }
    static std::map<std::string, std::string> visibility(const Json& report) {
        std::map<std::string, std::string> out;
        // The key is the bare file name, so two files of one name in different folders would
        // collapse into one entry; a test that compares this map needs distinct names within a
        // scan.
        for (const auto& font : report["fonts"]) out[font["file_name"]] = font["app_visibility"];
        return out;
    }
};

TEST_F(AppVisibility, EachFontSaysWhetherApplicationsGetItAndWhy) {
    font(user_fonts / "seen.ttf", "DejaVuSerif.ttf");
    const std::string hidden = font(user_fonts / "hidden.ttf", "DejaVuSansMono.ttf");
    font(user_fonts / ".dotfile.ttf", "DejaVuSerif-Bold.ttf");
    font(user_fonts / ".dotfolder/inside.ttf", "DejaVuSans-Bold.ttf");
    font(user_fonts / "rejected.ttf", "DejaVuSansMono-Bold.ttf");
    // The user's own rule, in a file Kernwell never writes.
    write_bytes(home / ".config/fontconfig/fonts.conf",
                "<?xml version=\"1.0\"?>\n<fontconfig><selectfont><rejectfont><glob>" + user_fonts.native() +
                    "/rejected.ttf</glob></rejectfont></selectfont></fontconfig>\n");
    // fontconfig follows a link that the scan does not.
    fs::create_symlink(kDejavu / "DejaVuSans.ttf", user_fonts / "linked.ttf");
    // Comes before the scan, because the list of hidden fonts is read when the scan's records are
    // marked.
    ASSERT_EQ(invoke(home, "cmd_hide_fonts", Json{{"paths", {hidden}}}.dump()).exit_code, 0);

    const Json report = scan(user_fonts);
    EXPECT_EQ(visibility(report), (std::map<std::string, std::string>{{"seen.ttf", "seen"},
                                                                      {"hidden.ttf", "hidden"},
                                                                      {".dotfile.ttf", "dot_name"},
                                                                      {"inside.ttf", "dot_name"},
                                                                      {"rejected.ttf", "rejected"}}));
    EXPECT_EQ(report["hidden_count"], 1);
    // Only linked.ttf counts: fontconfig offers it and the scan has no record of it. The system's
    // own fonts lie outside the scanned custom folder and are left out.
    EXPECT_EQ(report["fontconfig_only_count"], 1);
    // The folder reported is the one that holds the link, not the one that holds its target.
    EXPECT_EQ(report["fontconfig_only_folders"],
              Json::parse(Json{{{"folder", user_fonts.native()}, {"count", 1}}}.dump()));

    // ~/.fonts is a font folder of its own: its name's dot does not count, a dot below it does.
    font(home / ".fonts/legacy.ttf", "DejaVuSerif.ttf");
    font(home / ".fonts/.cache/old.ttf", "DejaVuSans.ttf");
    EXPECT_EQ(visibility(scan(home / ".fonts")),
              (std::map<std::string, std::string>{{"legacy.ttf", "seen"}, {"old.ttf", "dot_name"}}));
    const fs::path elsewhere = dir / "elsewhere";
    // No font folder holds this file, so the check for "outside" settles it before "rejected" is
    // reached.
    font(elsewhere / "loose.ttf");
    EXPECT_EQ(visibility(scan(elsewhere)), (std::map<std::string, std::string>{{"loose.ttf", "outside"}}));
}

TEST_F(AppVisibility, ADuplicateGroupNamesTheCopyFontconfigServes) {
    const std::string first = font(user_fonts / "a/Twin.ttf", "DejaVuSerif.ttf");
    const std::string second = font(user_fonts / "b/Twin.ttf", "DejaVuSerif.ttf");
    // Scans anew at each call, so that the second call sees the effect of hiding a copy.
    const auto group_of = [&] {
        const Json report = scan(user_fonts);
        EXPECT_EQ(report["duplicate_groups"].size(), 1u);
        return report["duplicate_groups"][0];
    };
    const Json group = group_of();
    // Fatal, since a served_path that is not a string could not be converted below.
    ASSERT_TRUE(group["served_path"].is_string()) << group.dump();
    const std::string served = group["served_path"];
    // Either twin may win; the test only learns which one did, and then hides that one.
    EXPECT_TRUE(served == first || served == second) << served;
    // Hiding the served copy makes fontconfig serve the other one.
    ASSERT_EQ(invoke(home, "cmd_hide_fonts", Json{{"paths", {served}}}.dump()).exit_code, 0);
    // A hidden font is still scanned, so the group remains and only the served copy changes.
    EXPECT_EQ(group_of()["served_path"], served == first ? second : first);
}

}  // namespace
}  // namespace kernwell

// fontconfig's cache after operations that touch the folders it reads: the real fc-cache, run as an
// unprivileged user so that its cache lands in the test's own XDG_CACHE_HOME.
#include "app/commands/font_cache.h"

#include <gtest/gtest.h>

#include "core/json_form.h"
#include "operations/test_support.h"

namespace kernwell {
namespace {

using namespace kernwell::testing;

const std::string kNote = "Open applications may need a restart to see the change.";

class FontCache : public ::testing::Test {
  protected:
    // Members are initialised in the order they are declared, so `dir` has to stay above the paths
    // built from it, and `data` above `user_fonts`.
    TempDir dir;
    fs::path home = dir / "home";
    fs::path data = dir / "data";
    fs::path cache = dir / "cache";
    fs::path user_fonts = data / "fonts";
    std::string font;

    void SetUp() override {
        fs::create_directories(home / "Documents");
        fs::create_directories(user_fonts);
        // A copy, because the tests move this font and must not touch the system's own file.
        font = copy_fonts({"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"}, dir / "incoming")[0];
        // As root, the tests run the program as user 65534, so that user must be able to read,
        // move and create files in the whole tree.
        fs::permissions(dir.path(), fs::perms::all);
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            ::chown(entry.path().c_str(), 65534, 65534);
        ::chown(dir.path().c_str(), 65534, 65534);
    }
    // Points the data and cache folders into the test's own tree, which makes `user_fonts` the
    // user's font folder for the program. XDG_CONFIG_HOME is taken out, so the caller's setting
    // has no part in the result.
    std::map<std::string, std::optional<std::string>> env() const {
        return {{"HOME", home.native()},
                {"XDG_DATA_HOME", data.native()},
                {"XDG_CACHE_HOME", cache.native()},
                {"XDG_CONFIG_HOME", std::nullopt}};
    }
    ProcessResult kernwell(std::vector<std::string> args,
                           std::map<std::string, std::optional<std::string>> more = {}) {
        std::vector<std::string> argv{KERNWELL_BINARY};
        // Under root the command line is rebuilt with setpriv in front, which switches user and
        // group before it starts the program. For another user the program starts directly.
        if (::geteuid() == 0)
            argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", KERNWELL_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        auto environment = env();
        // merge adds only names that are not there yet: a PATH in `more` is taken, but a HOME
        // would lose to the one from env().
        environment.merge(more);
        return run_process(argv, environment);
    }
    // fontconfig writes one "*.cache-N" file per folder it has cached.
    std::size_t cache_files() const {
        std::size_t n = 0;
        // A missing folder counts as no cache files; directory_iterator would throw on it.
        if (!fs::exists(cache / "fontconfig")) return 0;
        for (const auto& entry : fs::directory_iterator(cache / "fontconfig"))
            if (entry.path().native().find(".cache-") != std::string::npos) ++n;
        return n;
    }
    static bool has_note(const Json& result) {
        for (const auto& note : result["notes"])
            if (note.get<std::string>().find(kNote) != std::string::npos) return true;
        return false;
    }
};

TEST_F(FontCache, RefreshedAfterFontsArriveInOrLeaveAFontFolder) {
    ASSERT_EQ(cache_files(), 0u);
    const auto elsewhere = kernwell({"extract", "--json", "--to", (dir / "export").native(), font});
    ASSERT_EQ(elsewhere.exit_code, 0) << elsewhere.err;
    EXPECT_FALSE(has_note(Json::parse(elsewhere.out))) << "no font folder changed: " << elsewhere.out;
    EXPECT_EQ(cache_files(), 0u);
    ASSERT_EQ(kernwell({"undo"}).exit_code, 0);

    const auto arrived = kernwell({"extract", "--json", "--move", "--to", user_fonts.native(), font});
    ASSERT_EQ(arrived.exit_code, 0) << arrived.err;
    const Json result = Json::parse(arrived.out);
    EXPECT_EQ(result["processed_count"], 1);
    EXPECT_TRUE(has_note(result)) << arrived.out;
    EXPECT_NE(result.dump().find("Refreshed the font cache for " + user_fonts.native()), std::string::npos);
    EXPECT_GE(cache_files(), 1u) << "fc-cache wrote the user font folder's cache";

    // With the old cache files gone, those counted after the undo can only come from a new run of
    // fc-cache.
    fs::remove_all(cache / "fontconfig");
    const auto undone = kernwell({"undo", "--json"});
    ASSERT_EQ(undone.exit_code, 0) << undone.err;
    EXPECT_TRUE(has_note(Json::parse(undone.out))) << "fonts left the folder: " << undone.out;
    EXPECT_GE(cache_files(), 1u);
}

// The note gives the system's text in the one form the other notes use.
TEST_F(FontCache, AnFcCacheThatCannotBeStartedIsNamedInTheNote) {
    // A PATH holding one empty folder means fc-cache is not found, which gives error 2 in the
    // note. The move itself still counts as done, with processed_count 1.
    fs::create_directories(dir / "empty-path");
    const auto arrived = kernwell({"extract", "--json", "--move", "--to", user_fonts.native(), font},
                                  {{"PATH", (dir / "empty-path").native()}});
    ASSERT_EQ(arrived.exit_code, 0) << arrived.err;
    const Json result = Json::parse(arrived.out);
    EXPECT_EQ(result["processed_count"], 1);
    // Compares the whole list, so a note that claims a refresh next to this one would fail the
    // test.
    EXPECT_EQ(result["notes"], Json::array({"Could not refresh the font cache for " + user_fonts.native() +
                                            " (No such file or directory (os error 2)); run fc-cache, then "
                                            "restart open applications to see the change."}));
    EXPECT_EQ(cache_files(), 0u);
}

TEST_F(FontCache, OnlyFoldersInsideTheFontRootsCount) {
    HomeGuard guard(home);
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied into a string before setenv, which may invalidate the pointer from getenv. `saved`
    // itself then only tells whether the variable was set, so that the end of the test can restore
    // or unset it.
    const std::string saved_value = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    fs::create_directories(home / ".fonts");
    // A folder two levels below the user fonts and ~/.fonts with a trailing slash count. The
    // export folder lies elsewhere, and fonts-old shares only the leading letters of its name with
    // "fonts".
    const std::vector<std::string> changed = {(user_fonts / "Latin/DejaVu Serif").native(),
                                              (dir / "export").native(), (data / "fonts-old").native(),
                                              (home / ".fonts").native() + "/"};
    // The roots are returned, not the changed folders: "fonts/Latin/DejaVu Serif" comes back as
    // the fonts folder, and ~/.fonts without its slash.
    EXPECT_EQ(font_folders_touched(changed), (std::vector<fs::path>{user_fonts, home / ".fonts"}));
    // The second path begins inside the user fonts, but its ".." leads out to data/elsewhere, so
    // it does not count.
    EXPECT_EQ(font_folders_touched({(dir / "export").native(), (user_fonts / "../elsewhere").native()}),
              std::vector<fs::path>{});
    if (saved)
        ::setenv("XDG_DATA_HOME", saved_value.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace kernwell

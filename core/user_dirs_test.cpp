/*
 * Tests the parser on its own and the lookup of the file on disk. A fixture gives each test a new
 * folder under /tmp with a home inside it, and removes it afterwards. The table of texts is run
 * through user_dir_from and through the xdg-user-dir program, and both must agree with the
 * expected folder; values the parser refuses and the choice of config folder have tests of their
 * own.
 */
#include "core/user_dirs.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/run_process.h"

namespace kernwell {
namespace {

namespace fs = std::filesystem;

struct Case {
    const char* contents;
    const char* expected;  // below home when it starts with "~", nullptr for none
};

// Each case as xdg-user-dir itself reads it: the Debian program is the reference.
const Case cases[] = {
    {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "~/Dokumente"},
    {"# written by "
     "xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
     "~/Dokumente"},
    {"XDG_DOCUMENTS_DIR=\"/srv/shared docs\"\n", "/srv/shared docs"},
    {"XDG_DOCUMENTS_DIR=\"$HOME/first\"\nXDG_DOCUMENTS_DIR=\"$HOME/second\"\n", "~/second"},
    {"XDG_DOCUMENTS_DIR=\"$HOME/trailing/\"\n", "~/trailing"},
    {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", "~/My \"Docs\""},
    {"#XDG_DOCUMENTS_DIR=\"$HOME/commented\"\n", nullptr},
    {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", nullptr},
    {"", nullptr},
};

class UserDirs : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kw_user_dirs_XXXXXX";
        root_ = ::mkdtemp(pattern);
        home_ = root_ / "home/ann";
        fs::create_directories(home_ / ".config");
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const fs::path& file, const std::string& contents) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << contents;
    }
    // Gives the program's answer for the documents folder with its final newline removed; the
    // program reads the user-dirs.dirs in config, so write must come first.
    std::string reference(const fs::path& config) {
        auto result = testing::run_process({"xdg-user-dir", "DOCUMENTS"},
                                           {"HOME=" + home_.native(), "XDG_CONFIG_HOME=" + config.native()});
        EXPECT_EQ(result.exit_code, 0) << result.err;
        if (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
        return result.out;
    }
    fs::path expected(const char* text) {
        const std::string s(text);
        // Joined as strings because path's / operator would drop home before an absolute right
        // side: ~/Dokumente leaves /Dokumente after substr(1).
        return s.starts_with("~") ? fs::path(home_.native() + s.substr(1)) : fs::path(s);
    }
    fs::path root_, home_;
};

TEST_F(UserDirs, ReadsTheDocumentsFolderAsXdgUserDirDoes) {
    const fs::path config = root_ / "config";
    for (const auto& c : cases) {
        write(config / "user-dirs.dirs", c.contents);
        const auto found = user_dir_from(c.contents, "XDG_DOCUMENTS_DIR", home_);
        // xdg-user-dir prints HOME when the file names no documents folder.
        const fs::path reference_answer = reference(config);
        if (c.expected == nullptr) {
            EXPECT_EQ(found, std::nullopt) << c.contents;
            EXPECT_EQ(reference_answer, home_) << c.contents;
            continue;
        }
        EXPECT_EQ(found, expected(c.expected)) << c.contents;
        // user_dir_from drops trailing slashes, so the program's answer for $HOME/trailing/ is
        // brought to the same form before the comparison.
        std::string reference_folder = reference_answer.native();
        while (reference_folder.size() > 1 && reference_folder.back() == '/') reference_folder.pop_back();
        EXPECT_EQ(reference_folder, expected(c.expected).native())
            << "xdg-user-dir reads " << c.contents << " otherwise";
    }
}

TEST_F(UserDirs, IgnoresValuesThatAreNeitherBelowHomeNorAbsolute) {
    // In order: a relative value, a longer name than $HOME, no closing quote, no quotes at all,
    // and a byte that is not UTF-8.
    for (const char* contents : {"XDG_DOCUMENTS_DIR=\"Dokumente\"\n", "XDG_DOCUMENTS_DIR=\"$HOMEX/a\"\n",
                                 "XDG_DOCUMENTS_DIR=\"$HOME/unterminated\n", "XDG_DOCUMENTS_DIR=$HOME/bare\n",
                                 "XDG_DOCUMENTS_DIR=\"/tmp/\xff\"\n"})
        EXPECT_EQ(user_dir_from(contents, "XDG_DOCUMENTS_DIR", home_), std::nullopt) << contents;
}

TEST_F(UserDirs, FindsTheFileUnderXdgConfigHomeOrDotConfig) {
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied now, since setenv may invalidate the text saved points to; later saved serves only as
    // a sign that the variable was set.
    const std::string saved_value = saved ? saved : "";
    // The two files name different folders, so the result shows which of them was read.
    write(home_ / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dot\"\n");
    write(root_ / "xdg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Xdg\"\n");

    ::setenv("XDG_CONFIG_HOME", (root_ / "xdg").c_str(), 1);
    EXPECT_EQ(user_dir("XDG_DOCUMENTS_DIR", home_), home_ / "Xdg");
    for (const char* unusable : {"", "relative/config"}) {
        ::setenv("XDG_CONFIG_HOME", unusable, 1);
        EXPECT_EQ(user_dir("XDG_DOCUMENTS_DIR", home_), home_ / "Dot") << "XDG_CONFIG_HOME=" << unusable;
    }
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(user_dir("XDG_DOCUMENTS_DIR", home_), home_ / "Dot");

    // A FIFO in the file's place is not opened for a blocking read.
    fs::remove(home_ / ".config/user-dirs.dirs");
    // The variable is unset by now, so the lookup reaches this FIFO. With O_NONBLOCK the open
    // returns without a writer, and the regular-file check then leaves the text empty.
    ASSERT_EQ(::mkfifo((home_ / ".config/user-dirs.dirs").c_str(), 0600), 0);
    EXPECT_EQ(user_dir("XDG_DOCUMENTS_DIR", home_), std::nullopt);

    if (saved) ::setenv("XDG_CONFIG_HOME", saved_value.c_str(), 1);
}

}  // namespace
}  // namespace kernwell

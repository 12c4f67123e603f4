/*
 * Checks the choice of folders against real folders and real environment variables. Each test
 * makes an Environment, which gives it a fresh folder under /tmp, then changes HOME or adds
 * folders and asks again, so the order of steps within a test matters. The environment and the
 * working folder belong to the whole process, so these tests must not run at the same time in one
 * process.
 */
#include "core/locations.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kernwell {
namespace {

namespace fs = std::filesystem;

// Sets (or unsets) HOME and the working folder for one test, restoring both afterwards.
class Environment {
  public:
    // XDG_CONFIG_HOME is unset so that the user's own configuration cannot replace the .config
    // folder a test makes below HOME. HOME keeps its value until the test sets it.
    Environment() : cwd_(fs::current_path()) {
        if (const char* home = std::getenv("HOME")) home_ = home;
        if (const char* config = std::getenv("XDG_CONFIG_HOME")) config_ = config;
        ::unsetenv("XDG_CONFIG_HOME");
        // mkdtemp writes the final name over the X's, so it needs an array it may change.
        char pattern[] = "/tmp/kw_locations_XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    ~Environment() {
        // Comes before remove_all, since a test may have made root_ the working folder.
        fs::current_path(cwd_);
        restore("HOME", home_);
        restore("XDG_CONFIG_HOME", config_);
        fs::remove_all(root_);
    }
    // Unset and empty are different states for HOME, so a missing value is restored by unsetting,
    // not by an empty string.
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    const fs::path& root() const { return root_; }

  private:
    fs::path cwd_;
    std::optional<std::string> home_;
    std::optional<std::string> config_;
    fs::path root_;
};

TEST(DocumentsDir, FollowsHome) {
    Environment env;
    const fs::path ann = env.root() / "ann";
    fs::create_directories(ann);

    ::setenv("HOME", ann.c_str(), 1);
    EXPECT_EQ(documents_dir(), ann) << "no Documents folder: HOME itself";
    EXPECT_EQ(snapshot_dir(), ann / "Kernwell_Backups/snapshots");

    fs::create_directory(ann / "Documents");
    // HOME is the same as before; the new folder alone changes the answer, so no earlier result
    // may be kept.
    EXPECT_EQ(documents_dir(), ann / "Documents");
    ::setenv("HOME", (ann.string() + "/").c_str(), 1);
    EXPECT_EQ(snapshot_dir().string(), ann.string() + "/Documents/Kernwell_Backups/snapshots")
        << "a trailing separator is not doubled";
    EXPECT_FALSE(fs::exists(ann / "Documents/Kernwell_Backups")) << "nothing is created";
}

TEST(DocumentsDir, HomeEndingInSeparatorsJoinsWithExactlyOne) {
    Environment env;
    const fs::path ann = env.root() / "ann";
    fs::create_directories(ann);
    for (const char* tail : {"/", "//", "///"}) {
        ::setenv("HOME", (ann.native() + tail).c_str(), 1);
        // Compared as native text, because == on paths goes by elements and takes "a//b" for
        // "a/b".
        EXPECT_EQ((documents_dir() / "Kernwell_Archive").native(), ann.native() + "/Kernwell_Archive")
            << tail;
    }
    ::setenv("HOME", "/", 1);
    // With HOME at "/", the machine running the test may have a /Documents folder, which then is
    // the right answer.
    EXPECT_EQ(snapshot_dir().native(), fs::exists("/Documents") ? "/Documents/Kernwell_Backups/snapshots"
                                                                : "/Kernwell_Backups/snapshots");
}

// A German desktop: user-dirs.dirs names $HOME/Dokumente.
TEST(DocumentsDir, XdgDocumentsFolderFirstWhenItExists) {
    Environment env;
    const fs::path ann = env.root() / "ann";
    fs::create_directories(ann / ".config");
    // The temporary stream closes at the end of the statement, so the file is complete before
    // documents_dir() is called. The desktop line comes first, so another key has to be passed
    // over.
    std::ofstream(ann / ".config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                  << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    ::setenv("HOME", (ann.native() + "//").c_str(), 1);
    EXPECT_EQ(documents_dir(), ann) << "named but missing, and no Documents: HOME";
    fs::create_directory(ann / "Documents");
    EXPECT_EQ(documents_dir(), ann / "Documents") << "named but missing: Documents";
    // Both folders exist from here on, and the one named in the file wins.
    fs::create_directory(ann / "Dokumente");
    EXPECT_EQ(documents_dir(), ann / "Dokumente");
    EXPECT_EQ(snapshot_dir(), ann / "Dokumente/Kernwell_Backups/snapshots");

    const fs::path config = env.root() / "config";
    fs::create_directories(config);
    fs::create_directories(env.root() / "shared/Docs");
    // The value ends in a slash and the expected path does not. Path comparison tells these apart,
    // so the slash has to be dropped on the way.
    std::ofstream(config / "user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"" << (env.root() / "shared/Docs/").native() << "\"\n";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(documents_dir(), env.root() / "shared/Docs")
        << "XDG_CONFIG_HOME holds the file; an absolute value";
    EXPECT_FALSE(fs::exists(ann / "Dokumente/Kernwell_Backups")) << "nothing is created";
}

TEST(DocumentsDir, WorkingFolderWithoutUsableHome) {
    Environment env;
    fs::current_path(env.root());
    ::unsetenv("HOME");
    EXPECT_EQ(documents_dir(), env.root());
    ::setenv("HOME", "/tmp/\xff\xfe", 1);
    // The bytes FF and FE occur in no valid UTF-8 text.
    EXPECT_EQ(documents_dir(), env.root()) << "HOME that is not UTF-8";
}

TEST(DocumentsDir, EmptyHomeGivesRelativePaths) {
    Environment env;
    fs::current_path(env.root());
    ::setenv("HOME", "", 1);
    // An empty HOME still counts as set, so the result is an empty path and not the working
    // folder. Relative results resolve against the working folder, which is why Documents is made
    // in env.root() below.
    EXPECT_EQ(documents_dir(), fs::path());
    EXPECT_EQ(snapshot_dir(), fs::path("Kernwell_Backups/snapshots"));
    fs::create_directory(env.root() / "Documents");
    EXPECT_EQ(documents_dir(), fs::path("Documents"));
}

}  // namespace
}  // namespace kernwell

#include "core/locations.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace kernwell {
namespace {

namespace fs = std::filesystem;

// Sets (or unsets) HOME and the working folder for one test, restoring both afterwards.
class Environment {
  public:
    Environment() : cwd_(fs::current_path()) {
        if (const char* home = std::getenv("HOME")) home_ = home;
        char pattern[] = "/tmp/kw_locations_XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    ~Environment() {
        fs::current_path(cwd_);
        if (home_)
            ::setenv("HOME", home_->c_str(), 1);
        else
            ::unsetenv("HOME");
        fs::remove_all(root_);
    }
    const fs::path& root() const { return root_; }

  private:
    fs::path cwd_;
    std::optional<std::string> home_;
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
    EXPECT_EQ(documents_dir(), ann / "Documents");
    ::setenv("HOME", (ann.string() + "/").c_str(), 1);
    EXPECT_EQ(snapshot_dir().string(), ann.string() + "/Documents/Kernwell_Backups/snapshots")
        << "a trailing separator is not doubled";
    EXPECT_FALSE(fs::exists(ann / "Documents/Kernwell_Backups")) << "nothing is created";
}

TEST(DocumentsDir, WorkingFolderWithoutUsableHome) {
    Environment env;
    fs::current_path(env.root());
    ::unsetenv("HOME");
    EXPECT_EQ(documents_dir(), env.root());
    ::setenv("HOME", "/tmp/\xff\xfe", 1);
    EXPECT_EQ(documents_dir(), env.root()) << "HOME that is not UTF-8";
}

TEST(DocumentsDir, EmptyHomeGivesRelativePaths) {
    Environment env;
    fs::current_path(env.root());
    ::setenv("HOME", "", 1);
    EXPECT_EQ(documents_dir(), fs::path());
    EXPECT_EQ(snapshot_dir(), fs::path("Kernwell_Backups/snapshots"));
    fs::create_directory(env.root() / "Documents");
    EXPECT_EQ(documents_dir(), fs::path("Documents"));
}

}  // namespace
}  // namespace kernwell

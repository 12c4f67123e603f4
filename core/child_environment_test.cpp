/*
 * Checks that started programs get the user's font configuration back. The first test feeds
 * made-up environments to child_environment; the second changes the real process environment
 * through use_own_fontconfig_file and restores it at the end.
 */
#include "core/child_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// The C library's own array for this process; POSIX leaves its declaration to the program.
extern char** environ;

namespace kernwell {
namespace {

using ::testing::UnorderedElementsAreArray;

// Builds the null-terminated array that child_environment walks. The pointers lead into the
// by-value entries, which live until the call has returned its own strings.
std::vector<std::string> child_of(std::vector<std::string> entries) {
    std::vector<const char*> pointers;
    for (const auto& entry : entries) pointers.push_back(entry.c_str());
    pointers.push_back(nullptr);
    return child_environment(pointers.data());
}

TEST(ChildEnvironment, GivesChildrenTheUsersOwnFontConfiguration) {
    struct Case {
        const char* what;
        std::vector<std::string> window;
        std::vector<std::string> child;
    };
    const std::vector<Case> cases = {
        {"the user had none",
         {"HOME=/h", "FONTCONFIG_FILE=/h/.cache/kernwell/fonts.conf", "KERNWELL_USER_FONTCONFIG_FILE="},
         {"HOME=/h"}},
        {"the user had one",
         {"FONTCONFIG_FILE=/h/.cache/kernwell/fonts.conf", "KERNWELL_USER_FONTCONFIG_FILE=/etc/mine.conf",
          "PATH=/bin"},
         {"PATH=/bin", "FONTCONFIG_FILE=/etc/mine.conf"}},
        {"the saved value comes first",
         {"KERNWELL_USER_FONTCONFIG_FILE=/u.conf", "FONTCONFIG_FILE=/k.conf"},
         {"FONTCONFIG_FILE=/u.conf"}},
        {"not the window: the environment as it is",
         {"FONTCONFIG_FILE=/u.conf", "HOME=/h"},
         {"FONTCONFIG_FILE=/u.conf", "HOME=/h"}},
        {"names that only begin alike stay",
         {"FONTCONFIG_FILES=x", "FONTCONFIG_FILE=/k.conf", "KERNWELL_USER_FONTCONFIG_FILE="},
         {"FONTCONFIG_FILES=x"}},
    };
    // Order is left out of the comparison because the restored value is appended last, wherever
    // the original entry stood.
    for (const auto& c : cases) EXPECT_THAT(child_of(c.window), UnorderedElementsAreArray(c.child)) << c.what;
}

TEST(ChildEnvironment, KeepsTheUsersValueThroughASecondUse) {
    const char* before = std::getenv("FONTCONFIG_FILE");
    // Copied, because the setenv calls below may invalidate the text that getenv returned; before
    // is used afterwards only to tell set from unset.
    const std::string saved = before != nullptr ? before : "";
    setenv("FONTCONFIG_FILE", "/etc/users-own.conf", 1);
    // With no saved value left over, the first call below is the one that saves.
    unsetenv(kUserFontconfigFile);
    use_own_fontconfig_file("/cache/first.conf");
    // Replaces the active file but must leave the saved value at users-own.conf.
    use_own_fontconfig_file("/cache/second.conf");
    EXPECT_STREQ(std::getenv("FONTCONFIG_FILE"), "/cache/second.conf");
    EXPECT_THAT(child_environment(environ), ::testing::Contains("FONTCONFIG_FILE=/etc/users-own.conf"));
    unsetenv(kUserFontconfigFile);
    if (before != nullptr)
        setenv("FONTCONFIG_FILE", saved.c_str(), 1);
    else
        unsetenv("FONTCONFIG_FILE");
}

}  // namespace
}  // namespace kernwell

#include "scanner/dot_names.h"

#include <gtest/gtest.h>

namespace kernwell {
namespace {

TEST(DotNames, OnlyDotNamesBelowTheRootHide) {
    const std::vector<std::tuple<std::string, std::string, bool>> cases{
        {"/home/u/.fonts/a.ttf", "/home/u/.fonts", false},        // the root's own dot does not count
        {"/home/u/.fonts/sub/a.ttf", "/home/u/.fonts/", false},   // nor with a trailing slash
        {"/home/u/.fonts/.a.ttf", "/home/u/.fonts", true},        // a dot-name
        {"/home/u/.fonts/.cache/a.ttf", "/home/u/.fonts", true},  // inside a dot-folder
        {"/r/x/.deep/y/a.ttf", "/r", true},
        {"/r/x.y/a.b.ttf", "/r", false},  // dots inside names are fine
        {"/r2/.a.ttf", "/r", true},       // under no root: the name alone
        {"/r2/.d/a.ttf", "/r", false},
        {"/.a.ttf", "/", true},
        {"/x/a.ttf", "/", false},
    };
    for (const auto& [path, root, hidden] : cases) EXPECT_EQ(hidden_from_apps(path, root), hidden) << path;
}

TEST(DotNames, TheNearestRootDecides) {
    std::vector<FontRecord> records(3);
    records[0].path = "/home/u/.local/share/fonts/a.ttf";
    records[1].path = "/home/u/.local/share/fonts/.x/a.ttf";
    records[2].path = "/elsewhere/b.ttf";
    mark_hidden_from_apps(records, {"/home/u", "/home/u/.local/share/fonts"});
    EXPECT_FALSE(records[0].hidden_from_apps);
    EXPECT_TRUE(records[1].hidden_from_apps);
    EXPECT_FALSE(records[2].hidden_from_apps);
}

}  // namespace
}  // namespace kernwell

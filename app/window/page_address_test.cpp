/*
 * Pins down, with tables of addresses and paths, what counts as the app's page and which content
 * type each file ending gets.
 */
#include "app/window/page_address.h"

#include <gtest/gtest.h>

namespace kernwell {
namespace {

TEST(AppPagePath, AcceptsOnlyTheAppOrigin) {
    const struct {
        std::string_view uri;
        std::optional<std::string> path;
    } cases[] = {
        {"kernwell://app/index.html", "/index.html"},
        {"kernwell://app/", "/"},
        {"kernwell://app/assets/kernwell-icon.png", "/assets/kernwell-icon.png"},
        {"kernwell://app/app.js?v=2#top", "/app.js"},
        {"kernwell://app/index.html#settings", "/index.html"},
        {"kernwell://app", std::nullopt},
        {"kernwell://app.evil.example/index.html", std::nullopt},
        {"kernwell://application/index.html", std::nullopt},
        {"kernwell://other/index.html", std::nullopt},
        {"https://app/index.html", std::nullopt},
        {"http://example.com/kernwell://app/", std::nullopt},
        {"about:blank", std::nullopt},
        {"", std::nullopt},
        {"data:text/html,kernwell://app/", std::nullopt},
    };
    for (const auto& c : cases) {
        // The streamed address names the failing row.
        EXPECT_EQ(app_page_path(c.uri), c.path) << c.uri;
        EXPECT_EQ(is_app_page_uri(c.uri), c.path.has_value()) << c.uri;
    }
}

// If the start address failed this check, the window would open on a page that the bridge does not
// answer.
TEST(AppPagePath, StartAddressIsOnThePage) { EXPECT_EQ(app_page_path(page_start_uri), "/index.html"); }

// "/html" shows that the dot is part of the match, and "/assets/file" that a path without an
// ending gets the general binary type.
TEST(PageMimeType, ByExtension) {
    const struct {
        std::string_view path, type;
    } cases[] = {
        {"/index.html", "text/html"},
        {"/app.js", "text/javascript"},
        {"/i18n.js", "text/javascript"},
        {"/styles.css", "text/css"},
        {"/assets/kernwell-icon.png", "image/png"},
        {"/assets/file", "application/octet-stream"},
        {"/html", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(page_mime_type(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace kernwell

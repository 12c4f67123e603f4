/*
 * Checks the extension table with plain strings and the reader with real files. The fixture makes
 * a scratch folder before each of its tests and removes it afterwards. The reader tests need
 * DejaVuSans.ttf at its fixed system path.
 */
#include "app/window/preview_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace kernwell {
namespace {

namespace fs = std::filesystem;

// Reads through a plain stream instead of the code under test, so the comparison has an
// independent source.
std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PreviewFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time apart; tests within one
        // process share the name and rely on TearDown to empty it.
        dir_ = fs::temp_directory_path() / ("kw-preview-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST(FontContentType, ByExtensionInAnyCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b.ttf", "font/ttf"},     {"/a/B.TTF", "font/ttf"},     {"/a/b.otf", "font/otf"},
        {"x.ttc", "font/collection"}, {"x.OtC", "font/collection"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(font_content_type(path), type) << path;
    // Among these, "/a.ttf/b" has its dot in a folder name and "ttf" has no dot at all.
    for (const char* path : {"/a/b", "/a/b.txt", "/a.ttf/b", "/a/b.ttf.bak", "/a/b.woff2", "ttf"})
        EXPECT_FALSE(font_content_type(path).has_value()) << path;
}

TEST_F(PreviewFileTest, ReadsARealFontWhole) {
    const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const auto preview = read_preview_file(font);
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->content_type, "font/ttf");
    EXPECT_EQ(preview->bytes, file_bytes(font));
}

TEST_F(PreviewFileTest, RefusesWhatIsNotARegularFontFileWithinTheLimit) {
    const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    fs::copy_file(font, dir_ / "copy.ttf");
    fs::create_symlink(font, dir_ / "link.ttf");
    // With no writer at the other end, a blocking open of this pipe would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.ttf").c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder.ttf");
    // Real font bytes under another extension: the refusal must come from the name, not the
    // content.
    fs::copy_file(font, dir_ / "font.txt");
    EXPECT_TRUE(read_preview_file(dir_ / "copy.ttf").has_value());
    for (const char* name : {"link.ttf", "pipe.ttf", "folder.ttf", "font.txt", "missing.ttf"})
        EXPECT_FALSE(read_preview_file(dir_ / name).has_value()) << name;
    // The limit is inclusive: exactly `size` bytes pass, and one byte less refuses the whole file
    // instead of cutting it.
    const auto size = fs::file_size(font);
    EXPECT_TRUE(read_preview_file(dir_ / "copy.ttf", size).has_value());
    EXPECT_FALSE(read_preview_file(dir_ / "copy.ttf", size - 1).has_value());
}

}  // namespace
}  // namespace kernwell

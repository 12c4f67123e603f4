/*
 * Checks the compressor by a round trip: each sample is packed, written to a temporary file,
 * unpacked by the system's gzip program and compared with the original.
 */
#include "app/window/gzip_text.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace kernwell {
namespace {

// What the gzip program makes of the bytes: the real decoder, not ours.
std::string gunzipped(const std::string& bytes) {
    // The process id keeps test programs running side by side from sharing a file.
    const auto path =
        std::filesystem::temp_directory_path() / ("kw_gzip_test_" + std::to_string(::getpid()) + ".gz");
    // The unnamed stream is closed at the end of this statement, so the bytes are on file before
    // gzip reads them.
    std::ofstream(path, std::ios::binary) << bytes;
    std::string out;
    if (FILE* pipe = ::popen(("gzip -dc " + path.string()).c_str(), "r")) {
        char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0);
    }
    std::filesystem::remove(path);
    return out;
}

TEST(GzipText, TheGzipProgramGivesBackTheSameBytes) {
    std::string json = "[";
    for (int i = 0; i < 3000; ++i)
        json += R"({"path":"/fonts/g00/d)" + std::to_string(i) + R"(.ttf","name":"Ω ñ"},)";
    // Overwrites the last comma, which closes the array.
    json.back() = ']';
    std::string binary;
    // 7919 is odd, so each run of 256 steps yields every byte value once: 0, 239, 222 and so on.
    for (int i = 0; i < 70000; ++i) binary += static_cast<char>((i * 7919) % 256);
    for (const std::string& text :
         {std::string(), std::string("x"), json, binary, std::string(1 << 20, '\0')}) {
        const std::string packed = gzip_text(text);
        // A gzip header takes 10 bytes and the trailer 8, even for empty text.
        ASSERT_GE(packed.size(), 18u);
        EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
        EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
        EXPECT_EQ(gunzipped(packed), text) << text.size();
    }
    EXPECT_LT(gzip_text(json).size() * 5, json.size());
}

}  // namespace
}  // namespace kernwell

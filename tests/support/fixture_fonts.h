#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The real fonts tests draw from: the files of the font packages scripts/setup installs, named in
// tests/support/fixture_font_packages.txt, never whatever else a machine has installed.
namespace kernwell::testing {

inline std::vector<std::string> fixture_font_packages() {
    std::ifstream list(KERNWELL_SOURCE_DIR "/tests/support/fixture_font_packages.txt");
    std::vector<std::string> packages;
    for (std::string name; std::getline(list, name);)
        if (!name.empty()) packages.push_back(name);
    return packages;
}

// The regular .ttf and .otf files of those packages in path order, read from dpkg's list of each package's
// files; empty for a package that is not installed.
inline const std::vector<std::filesystem::path>& fixture_font_files() {
    static const std::vector<std::filesystem::path> files = [] {
        std::vector<std::filesystem::path> found;
        for (const auto& package : fixture_font_packages()) {
            std::ifstream list("/var/lib/dpkg/info/" + package + ".list");
            for (std::string line; std::getline(list, line);) {
                const std::filesystem::path path = line;
                const auto ext = path.extension();
                std::error_code error;
                if ((ext == ".ttf" || ext == ".otf") && std::filesystem::is_regular_file(path, error) &&
                    !std::filesystem::is_symlink(path, error))
                    found.push_back(path);
            }
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }();
    return files;
}

// Up to count of those fonts no larger than max_size, in path order.
inline std::vector<std::filesystem::path> system_fonts(std::size_t count,
                                                       std::uintmax_t max_size = 2'000'000) {
    std::vector<std::filesystem::path> chosen;
    for (const auto& font : fixture_font_files()) {
        if (chosen.size() == count) break;
        std::error_code error;
        const auto size = std::filesystem::file_size(font, error);
        if (!error && size <= max_size) chosen.push_back(font);
    }
    return chosen;
}

// The fixture font of this file name; empty when its package is not installed.
inline std::filesystem::path fixture_font(const std::string& file_name) {
    for (const auto& font : fixture_font_files())
        if (font.filename() == file_name) return font;
    return {};
}

}  // namespace kernwell::testing

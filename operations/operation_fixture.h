#pragma once

// A test fixture for the operations run in this process: HOME at a fresh folder and copies of real fonts.

#include <gtest/gtest.h>

#include "core/locations.h"
#include "operations/snapshot_store.h"
#include "operations/test_support.h"
#include "scanner/inspect.h"

namespace kernwell::testing {

class OperationTest : public ::testing::Test {
  protected:
    TempDir dir;
    HomeGuard home{dir.path()};
    fs::path src = dir / "src";
    fs::path out = dir / "out";

    // Copies in src of real fonts that are not protected wherever they stand (no whitelisted family).
    std::vector<std::string> fonts(std::size_t count, const fs::path& folder = {},
                                   std::uintmax_t min_size = 8192) {
        const fs::path into = folder.empty() ? src : folder;
        std::vector<std::string> paths;
        for (const auto& font : system_fonts(2000)) {
            if (paths.size() == count) break;
            if (fs::exists(into / font.filename()))
                continue;  // a second font of one name would replace the first
            const auto copy = copy_fonts({font}, into).front();
            if (inspect_font(copy).is_protected || fs::file_size(copy) < min_size)
                fs::remove(copy);
            else
                paths.push_back(copy);
        }
        EXPECT_EQ(paths.size(), count) << "not enough unprotected fonts installed";
        return paths;
    }

    // Copies in folder of the fixture fonts of these file names.
    std::vector<std::string> named_fonts(const std::vector<std::string>& names, const fs::path& folder) {
        std::vector<fs::path> sources;
        for (const auto& name : names) {
            sources.push_back(fixture_font(name));
            EXPECT_FALSE(sources.back().empty()) << name << " is not installed (scripts/setup installs it)";
        }
        std::erase(sources, fs::path());
        return copy_fonts(sources, folder);
    }

    std::vector<fs::path> snapshot_files() const { return snapshot_folder_files(snapshot_dir()); }

    RollbackSnapshot latest_snapshot() const { return read_snapshot(find_latest_snapshot().value()).value(); }
};

}  // namespace kernwell::testing

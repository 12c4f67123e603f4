// Prints how the scan divides the font files under DIR among its workers: files, bytes and largest file
// of each fixed slice, as one JSON object.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "scanner/font_file_list.h"
#include "scanner/scan.h"

namespace {

// Totals for one worker's slice; one with no readable files keeps its zeros.
struct Slice {
    std::size_t files = 0;
    std::uintmax_t bytes = 0;
    std::uintmax_t largest = 0;
};

// Keeps the slices in the order scan_slices gives them, each a half-open range [begin, end) of
// indexes into files, so a file at end belongs to the next slice.
std::vector<Slice> plan(const std::vector<std::string>& files, std::size_t threads) {
    std::vector<Slice> slices;
    for (const auto& [begin, end] : kernwell::scan_slices(files.size(), threads)) {
        Slice slice;
        for (std::size_t i = begin; i < end; ++i) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(files[i], ec);
            // A file whose size can't be read is left out of all three totals, so the slices' file
            // counts can add up to less than the top-level count, which is the length of the list.
            if (ec) continue;
            ++slice.files;
            slice.bytes += size;
            slice.largest = std::max(slice.largest, size);
        }
        slices.push_back(slice);
    }
    return slices;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--threads")) {
        std::fputs("usage: kw_slice_plan DIR [--threads N]\n", stderr);
        return 2;
    }
    const std::size_t threads =
        argc == 4 ? std::strtoul(argv[3], nullptr, 10) : kernwell::available_threads();
    const auto files = kernwell::collect_font_files({argv[1]});
    const auto slices = plan(files, threads);
    std::string items;
    for (const auto& s : slices) {
        // The comma goes before each item but the first, so the JSON array has no trailing comma.
        if (!items.empty()) items += ',';
        // Doubled braces are how fmt writes a literal brace.
        items += fmt::format("{{\"files\":{},\"bytes\":{},\"largest\":{}}}", s.files, s.bytes, s.largest);
    }
    fmt::print("{{\"threads\":{},\"files\":{},\"slices\":[{}]}}\n", threads, files.size(), items);
    return 0;
}

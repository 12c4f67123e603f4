// What the structure checks cost: every font file under DIR read once into memory, then, per file, the
// SHA-256 of its bytes (the scan's largest cost, for scale), the whole structure check of every face as the
// scan runs it, and each table's check of face 0 alone (the outline walk for every glyf, vouched or not).
// Prints a Markdown table and every font the checks call broken.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "scanner/cff_check.h"
#include "scanner/cmap_check.h"
#include "scanner/font_file_list.h"
#include "scanner/glyf_check.h"
#include "scanner/hmtx_check.h"
#include "scanner/name_check.h"
#include "scanner/os2_check.h"
#include "scanner/post_check.h"
#include "scanner/sfnt_directory.h"
#include "scanner/sfnt_reader.h"
#include "scanner/sha256.h"
#include "scanner/structure_check.h"

namespace {

using namespace kernwell;
using Clock = std::chrono::steady_clock;

struct Cost {
    std::string name;
    double ns = 0;           // summed over the fonts, the fastest of the rounds for each font
    std::size_t judged = 0;  // fonts that have the table
};

// The fastest of a few rounds: the checks are short, and one round can meet an interrupt.
template <typename F>
double fastest_ns(F&& run) {
    double best = 1e18;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
    return best;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

template <typename F>
void time_check(Cost& cost, bool present, F&& check) {
    if (!present) return;
    ++cost.judged;
    cost.ns += fastest_ns([&] { static_cast<void>(check()); });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kw_structure_cost DIR\n");
        return 2;
    }
    std::vector<Cost> costs{{"SHA-256 of the file (for scale)"},
                            {"all checks, every face, as the scan runs them"},
                            {"cmap"},
                            {"maxp/loca"},
                            {"glyph outlines, were every glyf walked"},
                            {"CFF"},
                            {"CFF2"},
                            {"hhea/hmtx"},
                            {"name"},
                            {"OS/2"},
                            {"post"}};
    std::size_t walked = 0;
    std::size_t fonts = 0;
    std::uint64_t bytes_total = 0;
    std::vector<std::string> broken;
    for (const auto& path : collect_font_files({argv[1]})) {
        const auto bytes = read_file(path);
        const auto face = parse_first_face(bytes);
        if (!face || face->units_per_em == 0 || !face->character_map) continue;
        ++fonts;
        bytes_total += bytes.size();
        time_check(costs[0], true, [&] { return sha256_hex(bytes); });
        time_check(costs[1], true, [&] { return structure_fault(bytes); });
        if (auto fault = structure_fault(bytes)) broken.push_back(path + ": " + *fault);

        const SfntCursor file(bytes);
        const auto directory = FaceDirectory::at(file, face_offsets(file, 64).at(0));
        const auto t = [&](const char(&tag)[5]) { return directory->table(sfnt_tag(tag)); };
        const auto head = t("head"), maxp = t("maxp"), loca = t("loca"), glyf = t("glyf"), cff = t("CFF "),
                   cff2 = t("CFF2"), hhea = t("hhea"), hmtx = t("hmtx"), cmap = t("cmap"), name = t("name"),
                   os2 = t("OS/2"), post = t("post");
        const std::uint16_t glyphs = maxp->u16(4).value_or(0);
        const bool long_offsets = head->i16(50) == 1;
        GlyphSet mapped(glyphs);
        static_cast<void>(character_map_fault(*cmap, glyphs, mapped));
        time_check(costs[2], true, [&] {
            GlyphSet fresh(glyphs);
            return character_map_fault(*cmap, glyphs, fresh);
        });
        time_check(costs[3], loca && glyf, [&] { return loca_fault(*loca, *glyf, glyphs, long_offsets); });
        if (const auto record = directory->record(sfnt_tag("glyf")); record && record->checksum == 0)
            ++walked;
        time_check(costs[4], loca && glyf,
                   [&] { return glyph_outline_fault(*loca, *glyf, glyphs, long_offsets, mapped); });
        time_check(costs[5], cff.has_value(), [&] { return cff_fault(*cff, glyphs); });
        time_check(costs[6], cff2.has_value(), [&] { return cff2_fault(*cff2, glyphs); });
        time_check(costs[7], hhea && hmtx, [&] { return horizontal_metrics_fault(*hhea, *hmtx, glyphs); });
        time_check(costs[8], name.has_value(), [&] { return name_storage_fault(*name); });
        time_check(costs[9], os2.has_value(), [&] { return os2_length_fault(*os2); });
        time_check(costs[10], post.has_value(), [&] { return post_fault(*post); });
    }
    fmt::print("{} fonts, {:.1f} MB, one core, each figure the fastest of 5 rounds per font\n\n", fonts,
               bytes_total / 1e6);
    fmt::print("| check | fonts with the table | total | per font | / SHA-256 |\n|---|---|---|---|---|\n");
    for (const auto& cost : costs)
        fmt::print("| {} | {} | {:.1f} ms | {:.2f} µs | {:.3f} |\n", cost.name, cost.judged, cost.ns / 1e6,
                   cost.judged ? cost.ns / cost.judged / 1e3 : 0.0, cost.ns / costs[0].ns);
    fmt::print("\nglyf tables that record no checksum (outlines walked as the scan runs): {}\n", walked);
    fmt::print("\n{} fonts called broken\n", broken.size());
    for (const auto& line : broken) fmt::print("{}\n", line);
}

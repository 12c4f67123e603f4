// How many damaged copies of real fonts the inspection reports: COUNT healthy font files spread evenly over
// the sorted font files under DIR, each damaged once by every kind of tests/support/font_damage.h with a seed
// from SEED and its place. Prints JSON: for each kind the copies, those reported corrupted, those that must
// be (cut, or changed inside a judged table with the directories intact) and of these the ones whose reason
// is right, and the copies whose directories were hit.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <fmt/core.h>

#include "core/records.h"
#include "scanner/font_file_list.h"
#include "scanner/inspect.h"
#include "tests/support/font_damage.h"

namespace {

using kernwell::testing::Damage;

struct Tally {
    int copies = 0, corrupted = 0, required = 0, required_right = 0, directory_hit = 0;
};

kernwell::FontRecord inspect_bytes(const std::vector<std::uint8_t>& bytes) {
    kernwell::FontRecord r;
    kernwell::inspect_content(r, "/bench/copy.ttf", bytes);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: kw_damage_rates DIR COUNT SEED\n");
        return 2;
    }
    const std::size_t count = std::stoul(argv[2]);
    const std::uint64_t seed = std::stoull(argv[3]);
    auto files = kernwell::collect_font_files({std::filesystem::path(argv[1])});
    std::sort(files.begin(), files.end());
    std::map<Damage, Tally> tallies;
    int fonts = 0, skipped = 0;
    for (std::size_t k = 0; k < count && !files.empty(); ++k) {
        const std::size_t i = k * files.size() / count;
        std::ifstream in(files[i], std::ios::binary);
        const std::vector<std::uint8_t> intact((std::istreambuf_iterator<char>(in)),
                                               std::istreambuf_iterator<char>());
        if (intact.size() < 12 || inspect_bytes(intact).corrupted) {
            ++skipped;  // damage to a font already reported says nothing
            continue;
        }
        ++fonts;
        for (const Damage kind : kernwell::testing::every_damage) {
            const auto copy = kernwell::testing::damaged(intact, kind, seed * 1'000'003 + i);
            const auto expected = kernwell::testing::expected_of(intact, copy);
            const auto r = inspect_bytes(copy);
            auto& t = tallies[kind];
            ++t.copies;
            t.corrupted += r.corrupted;
            t.directory_hit += expected.directory_hit;
            if (!expected.must_be_corrupted) continue;
            ++t.required;
            t.required_right += r.corrupted && expected.reasons.contains(*r.corruption_reason);
        }
    }
    std::string kinds;
    for (const Damage kind : kernwell::testing::every_damage) {
        const auto& t = tallies[kind];
        kinds += fmt::format(
            "{}{{\"damage\": \"{}\", \"copies\": {}, \"corrupted\": {}, \"required\": {}, "
            "\"required_right\": {}, "
            "\"directory_hit\": {}}}",
            kinds.empty() ? "" : ", ", damage_name(kind), t.copies, t.corrupted, t.required, t.required_right,
            t.directory_hit);
    }
    fmt::print("{{\"fonts\": {}, \"skipped_corrupted\": {}, \"seed\": {}, \"kinds\": [{}]}}\n", fonts,
               skipped, seed, kinds);
    return 0;
}

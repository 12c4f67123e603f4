// What each health check costs: every font file under DIR is read into memory once, then, file by file and
// interleaved, hashed alone, parsed (the directories of every face, the cut-file rule, head, hhea, maxp and
// cmap), hashed with its tables summed in one chunked pass, hashed and then summed in a second pass, and
// inspected whole. Each step's time is the least of three runs, so that a moment in which other work held the
// core does not count; THREADS workers (default 1) take every n-th file each. The output is JSON with the
// seconds of each step summed over the files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>

#include "core/records.h"
#include "scanner/font_file_list.h"
#include "scanner/inspect.h"
#include "scanner/scan.h"
#include "scanner/sfnt_reader.h"
#include "scanner/sha256.h"
#include "scanner/table_checksums.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Costs {
    double hash = 0, parse = 0, fused = 0, two_passes = 0, inspect = 0;
    std::uint64_t files = 0, bytes = 0, mismatches = 0;
};

template <typename F>
double seconds_of(F&& step) {
    double least = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        step();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        least = run == 0 ? took : std::min(least, took);
    }
    return least;
}

void measure(const std::vector<std::string>& files, std::size_t first, std::size_t step, Costs& costs) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = first; i < files.size(); i += step) {
        std::ifstream in(files[i], std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        const std::span<const std::uint8_t> view(bytes);
        std::string digest;
        costs.hash += seconds_of([&] { digest = kernwell::sha256_hex(view); });
        std::optional<std::expected<kernwell::SfntFace, kernwell::SfntFault>> face;
        costs.parse += seconds_of([&] { face = kernwell::parse_first_face(view); });
        const std::vector<kernwell::TableRecord> none;
        const auto& records = *face ? (**face).records : none;
        std::optional<std::uint32_t> fused, two;
        costs.fused += seconds_of([&] {
            kernwell::TableChecksums sums(view, records);
            digest = kernwell::digest_and_sum(view, sums);
            fused = sums.first_mismatch();
        });
        costs.two_passes += seconds_of([&] {
            kernwell::TableChecksums sums(view, records);
            digest = kernwell::digest_and_sum(view, sums, view.size() + 1);
            two = sums.first_mismatch();
        });
        kernwell::FontRecord record;
        costs.inspect += seconds_of([&] { kernwell::inspect_content(record, files[i], view); });
        if (fused != two) throw std::runtime_error("the two passes disagree on " + files[i]);
        costs.mismatches += fused.has_value();
        ++costs.files;
        costs.bytes += bytes.size();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kw_check_cost DIR [THREADS]\n");
        return 2;
    }
    const std::size_t threads = argc > 2 ? std::max(1ul, std::stoul(argv[2])) : 1;
    auto files = kernwell::collect_font_files({std::filesystem::path(argv[1])});
    std::sort(files.begin(), files.end());
    std::vector<Costs> costs(threads);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t)
        workers.emplace_back([&, t] { measure(files, t, threads, costs[t]); });
    for (auto& w : workers) w.join();
    Costs all;
    for (const auto& c : costs) {
        all.hash += c.hash, all.parse += c.parse, all.fused += c.fused, all.two_passes += c.two_passes;
        all.inspect += c.inspect, all.files += c.files, all.bytes += c.bytes, all.mismatches += c.mismatches;
    }
    fmt::print(
        "{{\"threads\": {}, \"files\": {}, \"bytes\": {}, \"checksum_mismatches\": {}, \"hash_s\": {:.4f}, "
        "\"parse_s\": {:.4f}, \"hash_and_sums_one_pass_s\": {:.4f}, \"hash_then_sums_s\": {:.4f}, "
        "\"inspect_s\": {:.4f}}}\n",
        threads, all.files, all.bytes, all.mismatches, all.hash, all.parse, all.fused, all.two_passes,
        all.inspect);
    return 0;
}

// The physical limit of a scan: every font file under DIR read and SHA-256-hashed by all cores at once,
// with the same walk as the scan and nothing else (no parsing, no records).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <openssl/evp.h>

#include "core/text.h"
#include "scanner/font_file_list.h"
#include "scanner/scan.h"

namespace {

// One file of the run. The vector is complete before a thread starts, and a thread writes only the
// digests of the jobs it took, so no lock is needed. An empty digest marks a file that could not
// be read.
struct Job {
    std::filesystem::path path;
    // Looked up before hashing only for the balanced order; with fixed slices it is set after the
    // clock has stopped.
    std::uintmax_t size = 0;
    std::string digest;
};

struct Options {
    std::filesystem::path dir;
    // 0 means that no number was given; main then puts in available_threads().
    std::size_t threads = 0;
    std::string digests_file;
    std::size_t chunk_bytes = 128 * 1024;
    bool fixed_slices = false;
    bool walk_only = false;  // the scan's walk alone: the files are listed, none is opened
};

// Writes two digits per byte, the high half first: 0xa7 gives "a7", and a 32-byte SHA-256 digest
// gives 64 characters.
std::string hex(const unsigned char* bytes, unsigned length) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

// Streams the file through the digest in chunks: the cheapest way to touch every byte once.
std::string hash_file(const std::filesystem::path& path, std::vector<unsigned char>& buffer,
                      EVP_MD_CTX* ctx) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    // Starting the digest anew for each file lets one context serve all files of a thread.
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    bool ok = true;
    for (;;) {
        // A read may return less than the buffer holds, so just `got` bytes are hashed, and only 0
        // means the end of the file.
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0) {
            // The digest is still finished after a failed read, but it covers only part of the
            // file and is dropped at the return.
            ok = false;
            break;
        }
        EVP_DigestUpdate(ctx, buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    // A file of zero bytes still gets a full digest, so an empty string stands only for a failed
    // open or read.
    return ok ? hex(digest, length) : std::string();
}

std::vector<Job> list_jobs(const std::filesystem::path& dir, bool walk_order) {
    std::vector<Job> jobs;
    for (auto& path : kernwell::collect_font_files({dir})) jobs.push_back({std::move(path), 0, {}});
    // The fixed slices need no sizes up front (they are counted after); the balanced order does.
    if (walk_order) return jobs;
    for (auto& job : jobs) {
        std::error_code ec;
        job.size = std::filesystem::file_size(job.path, ec);
        // On an error file_size returns the largest possible value, which would sort the file
        // first; 0 puts it at the end instead.
        if (ec) job.size = 0;
    }
    // Largest first with a shared cursor: the best balance any fixed set of threads can reach.
    std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.size > b.size; });
    return jobs;
}

using EvpContext = std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)>;

// Each thread takes the next file from a shared cursor until none is left.
void hash_shared(std::vector<Job>& jobs, std::size_t threads, std::size_t chunk_bytes) {
    // The workers hold references to this cursor; it outlives them because they are joined before
    // the function returns.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // The buffer and the digest context belong to one thread and are reused, so neither is
            // allocated again for each file.
            std::vector<unsigned char> buffer(chunk_bytes);
            EvpContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
            // fetch_add returns the old value, so no index goes to two threads. Each thread steps
            // past the end once before it stops: with 3 jobs and 2 threads the cursor ends at 5.
            for (std::size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1))
                jobs[i].digest = hash_file(jobs[i].path, buffer, ctx.get());
        });
    }
    for (auto& worker : workers) worker.join();
}

// Each thread hashes one consecutive slice of the walk order, divided as the scan divides it.
void hash_fixed_slices(std::vector<Job>& jobs, std::size_t threads, std::size_t chunk_bytes) {
    std::vector<std::thread> workers;
    for (const auto& [begin, end] : kernwell::scan_slices(jobs.size(), threads)) {
        // The bounds are copied because their names end with each turn of the loop while the
        // thread runs on; `jobs` can stay a reference since it lives beyond the join.
        workers.emplace_back([&jobs, chunk_bytes, begin, end] {
            std::vector<unsigned char> buffer(chunk_bytes);
            EvpContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
            for (std::size_t i = begin; i < end; ++i)
                jobs[i].digest = hash_file(jobs[i].path, buffer, ctx.get());
        });
    }
    for (auto& worker : workers) worker.join();
}

bool parse_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that takes a value matches only if another argument follows. As the last
        // argument it falls through to the final branch and the usage text is shown.
        if (arg == "--threads" && i + 1 < argc) {
            options.threads = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--chunk-kib" && i + 1 < argc) {
            // The floor is 4 KiB: "--chunk-kib 1" gives 4096 bytes, and so does text that is not a
            // number, which parses as 0. With an empty buffer each read would return 0 and each
            // file would look empty.
            options.chunk_bytes = std::max<std::size_t>(4, std::strtoul(argv[++i], nullptr, 10)) * 1024;
        } else if (arg == "--fixed-slices") {
            options.fixed_slices = true;
        } else if (arg == "--walk-only") {
            options.walk_only = true;
        } else if (arg == "--digests" && i + 1 < argc) {
            options.digests_file = argv[++i];
        } else if (options.dir.empty() && !arg.starts_with("--")) {
            // The first bare argument is the folder; a second one is refused like an unknown
            // option.
            options.dir = arg;
        } else {
            return false;
        }
    }
    return !options.dir.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::fputs(
            "usage: kw_hash_limit DIR [--threads N] [--chunk-kib K] [--fixed-slices] [--walk-only] "
            "[--digests FILE]\n",
            stderr);
        return 2;
    }
    if (options.threads == 0) options.threads = kernwell::available_threads();
    // The clock starts before the walk, so the seconds cover listing as well as hashing, and in
    // the balanced order also the size lookups and the sort.
    const auto started = std::chrono::steady_clock::now();
    // This mode ends before any job is made, and its JSON has just the file count and the seconds.
    if (options.walk_only) {
        const auto files = kernwell::collect_font_files({options.dir});
        const std::chrono::duration<double> walked = std::chrono::steady_clock::now() - started;
        fmt::print("{{\"files\":{},\"seconds\":{:.6f}}}\n", files.size(), walked.count());
        return 0;
    }
    auto jobs = list_jobs(options.dir, options.fixed_slices);
    if (options.fixed_slices) {
        hash_fixed_slices(jobs, options.threads, options.chunk_bytes);
    } else {
        hash_shared(jobs, options.threads, options.chunk_bytes);
    }
    // Taken before the totals are summed and the digests written, so neither counts as scan time.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

    std::uintmax_t bytes = 0;
    std::size_t unreadable = 0;
    for (auto& job : jobs) {
        if (options.fixed_slices) {
            std::error_code ec;
            job.size = std::filesystem::file_size(job.path, ec);
        }
        bytes += job.size;
        if (job.digest.empty()) ++unreadable;
    }
    if (!options.digests_file.empty()) {
        std::ofstream out(options.digests_file);
        // Digest, two spaces and path are the line layout of sha256sum. An unreadable file keeps
        // its line, with nothing before the spaces.
        for (const auto& job : jobs) out << job.digest << "  " << kernwell::path_text(job.path) << '\n';
    }
    fmt::print("{{\"files\":{},\"bytes\":{},\"unreadable\":{},\"threads\":{},\"seconds\":{:.6f}}}\n",
               jobs.size(), bytes, unreadable, options.threads, elapsed.count());
    // A single unreadable file is enough for status 1; wrong usage gives 2.
    return unreadable == 0 ? 0 : 1;
}

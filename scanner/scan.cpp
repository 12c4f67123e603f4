#include "scanner/scan.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <numeric>
#include <thread>

#include <fmt/core.h>

#include "core/file_status.h"
#include "core/freed_memory.h"
#include "core/os_error.h"
#include "core/text.h"
#include "scanner/dot_names.h"
#include "scanner/duplicates.h"
#include "scanner/font_file_list.h"
#include "scanner/health_grade.h"
#include "scanner/inspect.h"
#include "scanner/protected_folders.h"
#include "scanner/text_order.h"

namespace kernwell {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

constexpr const char* cancelled_text = "Scan cancelled.";

// A buffer grown past this by one large font is given back before the next file.
constexpr std::size_t kept_buffer_bytes = std::size_t{16} << 20;

// A list of 150,000 records spans 90 MB: on huge pages it is set up with one fault per 2 MiB instead of one
// per 4 KiB, and every pass over it after the workers misses the address cache far less. Only advice: where
// the system has no huge pages, nothing changes.
void advise_huge_pages(void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes) / page * page;
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

void prefetch_record(const std::vector<FontRecord>& records, std::size_t index) {
    const char* start = reinterpret_cast<const char*>(&records[index]);
    for (std::size_t at = 0; at < sizeof(FontRecord); at += 64) __builtin_prefetch(start + at, 1);
}

bool cancelled(const ScanProgress* progress) {
    return progress != nullptr && progress->cancel.load(std::memory_order_relaxed);
}

// The protection a file's folder gives by its identity, looked up once for each run of files in one folder.
class FolderProtection {
  public:
    explicit FolderProtection(const ProtectedFolders& folders) : folders_(folders) {}

    void apply(const std::string& path, FontRecord& record) {
        const std::string_view folder = std::string_view(path).substr(0, path.rfind('/') + 1);
        if (!known_ || folder != folder_) {
            folder_ = folder;
            reason_ = folders_.reason_for_folder(folder_);
            known_ = true;
        }
        // As the path rules' folder rule, the folder's reason comes before the family's and the name's.
        if (reason_) {
            record.protection_reason = reason_;
            record.is_protected = true;
        }
    }

  private:
    const ProtectedFolders& folders_;
    bool known_ = false;
    std::string folder_;
    std::optional<std::string> reason_;
};

// One worker's slice, written into its own part of the record list. A fault that one file causes costs that
// file's record only.
void inspect_slice(const std::vector<std::string>& files, std::size_t begin, std::size_t end,
                   std::vector<FontRecord>& records, RecordKeys& keys,
                   const ProtectedFolders& protected_folders, ScanProgress* progress) {
    ReadBuffer buffer;
    FolderProtection folder(protected_folders);
    for (std::size_t i = begin; i < end; ++i) {
        if (cancelled(progress)) break;
        try {
            records[i] = inspect_font(fs::path(files[i]), buffer);
        } catch (const std::exception& e) {
            records[i] = unreadable_font(fs::path(files[i]), e.what());
        }
        folder.apply(files[i], records[i]);
        keys.add(i, records[i]);
        buffer.shrink_to(kept_buffer_bytes);
        if (progress) progress->done.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

namespace {

struct Inspected {
    std::vector<FontRecord> records;
    RecordKeys keys;
};

// The records of the files, with their keys derived by the worker that made each record.
std::expected<Inspected, std::string> inspect_and_key(const std::vector<std::string>& files,
                                                      ScanProgress* progress) {
    const auto slices = scan_slices(files.size(), available_threads());
    Inspected inspected{{}, RecordKeys(files.size(), slices.empty() ? 1 : slices.front().second)};
    if (files.empty()) return inspected;
    auto& [records, keys] = inspected;
    // Each worker owns the records of its slice in the one list, so nothing is moved after the workers end;
    // no two workers touch the same record.
    records.reserve(files.size());
    advise_huge_pages(records.data(), records.capacity() * sizeof(FontRecord));
    records.resize(files.size());
    const ProtectedFolders protected_folders = ProtectedFolders::look_up();
    std::vector<char> finished(slices.size(), 0);
    std::vector<std::thread> workers;
    workers.reserve(slices.size());
    std::string spawn_error;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        try {
            workers.emplace_back([&, i] {
                try {
                    inspect_slice(files, slices[i].first, slices[i].second, records, keys, protected_folders,
                                  progress);
                    finished[i] = 1;
                } catch (const std::exception&) {
                }
            });
        } catch (const std::system_error& e) {
            spawn_error = fmt::format("OS can't spawn worker thread: {}", os_error_text(e.code()));
            break;
        }
    }
    for (auto& worker : workers) worker.join();
    if (!spawn_error.empty()) return std::unexpected(spawn_error);
    if (cancelled(progress)) return std::unexpected(std::string(cancelled_text));
    // A worker that ended abnormally leaves its slice unreported; the keys of the others are derived again.
    bool lost = false;
    for (std::size_t i = slices.size(); i-- > 0;) {
        if (finished[i]) continue;
        const auto first = records.begin() + static_cast<std::ptrdiff_t>(slices[i].first);
        records.erase(first, first + static_cast<std::ptrdiff_t>(slices[i].second - slices[i].first));
        lost = true;
    }
    if (lost) keys = RecordKeys::of(records);
    return inspected;
}

}  // namespace

std::expected<std::vector<FontRecord>, std::string> inspect_files(const std::vector<std::string>& files,
                                                                  ScanProgress* progress) {
    auto inspected = inspect_and_key(files, progress);
    if (!inspected) return std::unexpected(inspected.error());
    return std::move(inspected->records);
}

std::vector<std::pair<std::size_t, std::size_t>> scan_slices(std::size_t files, std::size_t available) {
    std::vector<std::pair<std::size_t, std::size_t>> slices;
    if (files == 0) return slices;
    const std::size_t workers = std::min(std::max<std::size_t>(available, 1), files);
    const std::size_t length = (files + workers - 1) / workers;
    for (std::size_t begin = 0; begin < files; begin += length)
        slices.emplace_back(begin, std::min(files, begin + length));
    return slices;
}

std::vector<fs::path> system_scan_roots() {
    std::vector<fs::path> candidates;
#ifdef __APPLE__
    candidates = {"/System/Library/Fonts", "/Library/Fonts"};
    if (auto home = environment("HOME")) candidates.push_back(fs::path(*home) / "Library" / "Fonts");
#else
    candidates = {"/usr/share/fonts", "/usr/local/share/fonts"};
    const auto home = environment("HOME");
    const auto xdg = environment("XDG_DATA_HOME");
    if (xdg && !xdg->empty()) {
        candidates.push_back(fs::path(*xdg) / "fonts");
    } else if (home) {
        candidates.push_back(fs::path(*home) / ".local" / "share" / "fonts");
    }
    if (home) candidates.push_back(fs::path(*home) / ".fonts");
#endif
    std::vector<fs::path> roots;
    for (auto& candidate : candidates)
        if (path_exists(candidate)) roots.push_back(std::move(candidate));
    return roots;
}

void sort_for_display(std::vector<FontRecord>& records) {
    sort_for_display(records, RecordKeys::of(records));
}

void sort_for_display(std::vector<FontRecord>& records, const RecordKeys& keys) {
    display_sort(records, keys);
}

std::vector<std::uint32_t> display_sort(std::vector<FontRecord>& records, const RecordKeys& keys) {
    const auto key_text = [&](std::size_t key, std::uint32_t position) {
        return key == 0 ? keys.family(position) : keys.file(position);
    };
    // Unprotected records first; each part is ordered by family, then file name, then discovery order.
    std::vector<std::uint32_t> order;
    order.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        if (!records[i].is_protected) order.push_back(static_cast<std::uint32_t>(i));
    const std::size_t unprotected = order.size();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].is_protected) order.push_back(static_cast<std::uint32_t>(i));
    order_by_texts(std::span(order).first(unprotected), 2, key_text);
    order_by_texts(std::span(order).subspan(unprotected), 2, key_text);
    // In place, one cycle of the permutation at a time: a second list of all records would double the memory.
    std::vector<bool> placed(records.size(), false);
    for (std::size_t start = 0; start < records.size(); ++start) {
        if (placed[start]) continue;
        FontRecord first = std::move(records[start]);
        std::size_t at = start;
        while (true) {
            placed[at] = true;
            const std::size_t from = order[at];
            // The cycle's next records lie anywhere in the list: ask for the one after the next early.
            prefetch_record(records, order[order[from]]);
            if (from == start) {
                records[at] = std::move(first);
                break;
            }
            records[at] = std::move(records[from]);
            at = from;
        }
    }
    return order;
}

std::expected<ScanReport, std::string> scan_fonts(const std::optional<std::string>& custom_dir,
                                                  ScanProgress* progress) {
    const auto started = std::chrono::steady_clock::now();
    ScanReport report;
    std::vector<fs::path> roots;
    const std::string folder = custom_dir ? trim_white_space(*custom_dir) : std::string();
    if (!folder.empty()) {
        if (!is_folder(folder)) return std::unexpected(fmt::format("Folder does not exist: {}", *custom_dir));
        report.scope = "custom";
        roots.emplace_back(folder);
    } else {
        report.scope = "system";
        roots = system_scan_roots();
    }

    if (progress) progress->phase.store(ScanPhase::Walking, std::memory_order_relaxed);
    const auto files = collect_font_files(roots, progress);
    if (cancelled(progress)) return std::unexpected(std::string(cancelled_text));
    if (progress) {
        progress->total.store(files.size(), std::memory_order_relaxed);
        progress->phase.store(ScanPhase::Inspecting, std::memory_order_relaxed);
    }
    auto inspected = inspect_and_key(files, progress);
    if (!inspected) return std::unexpected(inspected.error());
    auto& [records, keys] = *inspected;
    // Each worker's memory pool keeps the pages its freed read-time allocations left between the records;
    // at 150k fonts that is a quarter of the scan's memory.
    give_back_freed_memory();

    if (progress) progress->phase.store(ScanPhase::Grouping, std::memory_order_relaxed);
    for (const auto& root : roots) report.scanned_dirs.push_back(path_text(root));
    mark_hidden_from_apps(records, report.scanned_dirs);
    std::vector<std::vector<std::size_t>> members;
    report.duplicate_groups = group_duplicates(records, keys, &members);
    grade_corrupted(records, keys);
    build_breakdowns(records, keys, report);
    std::vector<std::size_t> corrupted;
    corrupted.reserve(report.corrupted_fonts.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].corrupted) corrupted.push_back(i);
    const auto order = display_sort(records, keys);
    keys = RecordKeys(0, 1);
    report.fonts = std::move(records);
    // The listed records' places in the sorted fonts, so that a reader need not look them up by path.
    std::vector<std::uint32_t> place(order.size());
    for (std::size_t at = 0; at < order.size(); ++at) place[order[at]] = static_cast<std::uint32_t>(at);
    for (auto& group : members)
        for (auto& position : group) position = place[position];
    for (auto& position : corrupted) position = place[position];
    report.duplicate_item_places = std::move(members);
    report.corrupted_places = std::move(corrupted);

    const auto elapsed = std::chrono::steady_clock::now() - started;
    report.duration_ms =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    if (progress) progress->phase.store(ScanPhase::Done, std::memory_order_relaxed);
    return report;
}

}  // namespace kernwell

#include "scanner/inspect.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/core.h>

#include "core/file_handle.h"
#include "core/file_status.h"
#include "core/long_path.h"
#include "core/os_error.h"
#include "core/text.h"
#include "scanner/family.h"
#include "scanner/file_facts.h"
#include "scanner/mapped_file.h"
#include "scanner/name_table.h"
#include "scanner/protection.h"
#include "scanner/scripts.h"
#include "scanner/sfnt_reader.h"
#include "scanner/structure_check.h"
#include "scanner/table_checksums.h"

namespace kernwell {

namespace {

constexpr std::size_t minimum_font_bytes = 12;
constexpr std::string_view file_changed_text = "Unreadable file: the file shrank while it was read";

std::string too_large(off_t bytes) {
    return fmt::format("file of {} bytes is larger than a font can be (4 GiB)",
                       static_cast<long long>(bytes));
}

// From this size on a file is mapped instead of read: a read would copy it into memory that the system
// first clears; a smaller file fits the reused buffer, and its read costs less than a mapping.
constexpr std::uint64_t mapped_file_bytes = std::uint64_t{1} << 20;

// The whole file: mapped when it is large (into `mapped`), else in the reused buffer, sized from fstat and
// grown only when the file is longer than it said. The open file's status is handed back for the record's
// file facts, which saves a second query by path.
std::expected<std::span<const std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path,
                                                                          ReadBuffer& buffer,
                                                                          std::optional<struct stat>& status,
                                                                          std::optional<MappedFile>& mapped) {
    // Non-blocking, so that a named pipe given by an operation cannot stall the open.
    FileHandle fd = open_any_length(path.native(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd.get() < 0) return std::unexpected(os_error_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
    status = st;
    // A pipe or device may never end; a folder is left to read(), which names the fault itself.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return std::unexpected(std::string("not a regular file"));
    if (static_cast<std::uint64_t>(st.st_size) > largest_font_bytes)
        return std::unexpected(too_large(st.st_size));
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) >= mapped_file_bytes) {
        auto mapping = MappedFile::map(fd.get(), static_cast<std::size_t>(st.st_size));
        if (mapping) return mapped.emplace(std::move(*mapping)).bytes();
        if (mapping.error() == ENOMEM) return std::unexpected(os_error_text(mapping.error()));
        // A file system that cannot map, or no guard free: read it.
    }
    std::size_t capacity = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096;
    std::uint8_t* data = buffer.room(capacity, 0);
    if (data == nullptr) return std::unexpected(os_error_text(errno));
    std::size_t size = 0;
    while (true) {
        if (size == capacity) {
            // A file that grows while it is read is still held to the bound.
            if (size > largest_font_bytes) return std::unexpected(too_large(static_cast<off_t>(size)));
            capacity *= 2;
            data = buffer.room(capacity, size);
            if (data == nullptr) return std::unexpected(os_error_text(errno));
        }
        const ssize_t got = ::read(fd.get(), data + size, capacity - size);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error_text(errno));
        }
        if (got == 0) return std::span<const std::uint8_t>(data, size);
        size += static_cast<std::size_t>(got);
    }
}

}  // namespace

std::uint8_t* ReadBuffer::room(std::size_t bytes, std::size_t keep) {
    if (bytes <= capacity_) return data_;
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    bytes = std::max(bytes, capacity_ * 2);  // geometric, so a run of ever larger files re-faults little
    const bool large = bytes >= huge_page;
    bytes = large ? (bytes + huge_page - 1) / huge_page * huge_page : std::max<std::size_t>(bytes, 64 << 10);
    void* fresh = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED) return nullptr;
    // Huge pages: reading a large font into fresh memory otherwise costs one page fault per 4 KiB.
    if (large) ::madvise(fresh, bytes, MADV_HUGEPAGE);
    auto* grown = static_cast<std::uint8_t*>(fresh);
    if (keep > 0) std::memcpy(grown, data_, keep);
    release();
    data_ = grown;
    capacity_ = bytes;
    return data_;
}

void ReadBuffer::shrink_to(std::size_t keep_bytes) {
    if (capacity_ > keep_bytes) release();
}

void ReadBuffer::release() {
    if (data_ != nullptr) ::munmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
}

namespace {

std::string stem_of(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    const auto stem = file_stem(name);
    return (stem.empty() || !is_valid_utf8(stem)) ? std::string("Unknown") : std::string(stem);
}

// Size and time from the status of the file as read, or by path (links followed) when it could not be opened.
void set_file_facts(FontRecord& r, const std::filesystem::path& path,
                    std::optional<struct stat> status = {}) {
    r.path = path_text(path);
    const std::string name = path.filename().native();
    r.file_name = (name.empty() || !is_valid_utf8(name)) ? "unknown" : name;
    if (auto ext = file_extension(name); ext && is_valid_utf8(*ext)) r.extension = unicode_lower(*ext);
    if (!status) status = file_status(path);
    if (status) {
        const struct stat& st = *status;
        r.size_bytes = static_cast<std::uint64_t>(st.st_size);
        r.modified_epoch = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
        r.device = static_cast<std::uint64_t>(st.st_dev);
        r.inode = static_cast<std::uint64_t>(st.st_ino);
        r.link_count = static_cast<std::uint64_t>(st.st_nlink);
    }
}

void mark_corrupted(FontRecord& r, std::string reason) {
    r.corrupted = true;
    r.corruption_reason = std::move(reason);
    r.scripts.clear();
    r.primary_language = "Unknown";
}

// Before the face is parsed only the file name can stand for the family.
void early_failure(FontRecord& r, const std::filesystem::path& path, std::string reason) {
    r.family_name = stem_of(path);
    r.canonical_family = canonicalize_family(r.family_name);
    r.subfamily_name.clear();
    r.postscript_name.clear();
    r.protection_reason = protection_reason(path.native(), std::nullopt);
    r.is_protected = r.protection_reason.has_value();
    mark_corrupted(r, std::move(reason));
}

std::optional<std::string> structural_fault(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < minimum_font_bytes) return "Empty or truncated font file (< 12 bytes)";
    const std::string_view signature(reinterpret_cast<const char*>(bytes.data()), 4);
    if (signature != std::string_view("\0\1\0\0", 4) && signature != "OTTO" && signature != "true" &&
        signature != "ttcf" && signature != "typ1")
        return "Invalid SFNT/OpenType binary signature";
    return std::nullopt;
}

void apply_names(FontRecord& r, const std::filesystem::path& path, const SfntFace& face) {
    FaceNames names = face.name_table ? read_face_names(*face.name_table) : FaceNames{};
    if (names.typographic_family) {
        r.family_name = std::move(*names.typographic_family);
    } else if (names.family) {
        r.family_name = std::move(*names.family);
    } else {
        r.family_name = stem_of(path);
    }
    if (names.typographic_subfamily) {
        r.subfamily_name = std::move(*names.typographic_subfamily);
    } else if (names.subfamily) {
        r.subfamily_name = std::move(*names.subfamily);
    } else {
        r.subfamily_name = "Regular";
    }
    r.postscript_name = names.postscript ? std::move(*names.postscript) : std::string();
}

std::string damaged_text(std::uint32_t tag) {
    return fmt::format("Damaged font data: the {} table does not match its checksum", tag_text(tag));
}

}  // namespace

void inspect_content(FontRecord& r, const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // The face is read before the digest so that its tables can be summed in the digest's pass.
    auto fault = structural_fault(bytes);
    std::optional<std::expected<SfntFace, SfntFault>> face;
    if (!fault) face = parse_first_face(bytes);
    TableChecksums sums;
    if (face && *face) sums = TableChecksums(bytes, (*face)->records);
    r.sha256 = digest_and_sum(bytes, sums);
    if (fault) return early_failure(r, path, std::move(*fault));
    if (!*face)
        return early_failure(r, path, fmt::format("Corrupted font tables: {}", fault_name(face->error())));

    const SfntFace& parsed = **face;
    apply_names(r, path, parsed);
    r.canonical_family = canonicalize_family(r.family_name);
    r.protection_reason = protection_reason(path.native(), r.family_name);
    r.is_protected = r.protection_reason.has_value();
    if (parsed.units_per_em == 0) return mark_corrupted(r, "Invalid head metrics (unitsPerEm = 0)");
    if (!parsed.character_map) return mark_corrupted(r, "Missing character map (cmap) table");
    if (const auto tag = sums.first_mismatch()) return mark_corrupted(r, damaged_text(*tag));
    if (auto broken = structure_fault(bytes)) return mark_corrupted(r, std::move(*broken));

    auto detection = detect_scripts(*parsed.character_map);
    r.primary_language = choose_primary_language(detection);
    r.scripts = std::move(detection.scripts);
    r.corrupted = false;
    r.corruption_reason.reset();
}

FontRecord inspect_font(const std::filesystem::path& path, ReadBuffer& buffer) {
    FontRecord r;
    std::optional<struct stat> status;
    std::optional<MappedFile> mapped;
    auto bytes = read_whole_file(path, buffer, status, mapped);
    set_file_facts(r, path, status);
    if (!bytes) {
        early_failure(r, path, fmt::format("Unreadable file: {}", bytes.error()));
        return r;
    }
    inspect_content(r, path, *bytes);
    if (mapped && mapped->changed()) {
        // Part of what was inspected read as zeros: nothing of it describes the file.
        FontRecord changed;
        set_file_facts(changed, path, status);
        early_failure(changed, path, std::string(file_changed_text));
        return changed;
    }
    return r;
}

FontRecord unreadable_font(const std::filesystem::path& path, std::string_view why) {
    FontRecord r;
    set_file_facts(r, path);
    early_failure(r, path, fmt::format("Unreadable file: {}", why));
    return r;
}

FontRecord inspect_font(const std::filesystem::path& path) {
    ReadBuffer buffer;
    return inspect_font(path, buffer);
}

}  // namespace kernwell

#include "scanner/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "core/file_handle.h"
#include "core/file_status.h"
#include "core/folder_listing.h"
#include "core/text.h"
#include "scanner/file_facts.h"
#include "scanner/hash_slots.h"
#include "scanner/scan.h"

namespace kernwell {
namespace {

bool has_font_extension(std::string_view name) {
    const auto ext = file_extension(name);
    if (!ext) return false;
    bool ascii = true;
    for (const unsigned char c : *ext) ascii = ascii && c < 0x80;
    // Plain ASCII, the common case, lower-cases without a copy; anything else goes the full Unicode way.
    if (ascii) {
        if (ext->size() != 3) return false;
        char lowered[3];
        for (std::size_t i = 0; i < 3; ++i) {
            const char c = (*ext)[i];
            lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return is_font_extension(std::string_view(lowered, 3));
    }
    return is_valid_utf8(*ext) && is_font_extension(unicode_lower(*ext));
}

enum class Kind { File, Folder, Other };

// The entry's own type from the listing; only a file system that leaves it open costs a status query.
Kind kind_of(int folder, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG:
            return Kind::File;
        case DT_DIR:
            return Kind::Folder;
        case DT_UNKNOWN:
            break;
        default:
            return Kind::Other;
    }
    struct stat st {};
    if (::fstatat(folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Kind::Other;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    return Kind::Other;
}

// Hand-written over fts(3): fts stats every entry and opens folders by their full path; this takes the type
// from the listing and opens each folder relative to its parent's descriptor, without following links.
class FontWalk {
  public:
    FontWalk(const std::function<void(const std::string&)>& visit, const std::atomic<bool>* cancel)
        : visit_(visit), cancel_(cancel) {}

    void root(const std::filesystem::path& root) {
        path_ = root.native();
        // The root itself may be a link to a folder: it is followed, as a root that was asked for.
        FileHandle folder(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.valid()) {
            walk(std::move(folder));
        } else if (errno == ENOTDIR) {
            if (is_regular_file(path_) && has_font_extension(path_)) visit_(path_);
        }
    }

  private:
    bool cancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }

    // Entries are handled as the listing yields them, in its order; a sub-folder is walked whole before
    // the listing goes on, which is the depth-first order.
    void walk(FileHandle folder) {
        FolderListing listing = open_listing(folder);
        if (!listing) return;
        ++depth_;
        if (depth_ <= descriptor_depth) {
            walk_listing(listing.get());
        } else {
            walk_listed(std::move(listing));
        }
        --depth_;
    }

    // Deeper than this, a folder is listed whole and closed before its sub-folders are opened by path, so a
    // very deep tree cannot use up the process's descriptors.
    static constexpr int descriptor_depth = 128;

    void walk_listed(FolderListing listing) {
        std::vector<std::pair<std::string, Kind>> entries;
        const int folder = ::dirfd(listing.get());
        while (const dirent* entry = ::readdir(listing.get())) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            const Kind kind = kind_of(folder, *entry);
            if (kind == Kind::Folder || (kind == Kind::File && has_font_extension(name)))
                entries.emplace_back(name, kind);
        }
        listing.reset();
        const std::size_t base = path_.size();
        for (const auto& [name, kind] : entries) {
            if (cancelled()) return;
            if (path_.empty() || path_.back() != '/') path_ += '/';
            path_ += name;
            if (kind == Kind::File) {
                visit_(path_);
            } else {
                FileHandle child(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (child.valid()) walk(std::move(child));
            }
            path_.resize(base);
        }
    }

    void walk_listing(DIR* listing) {
        const int folder = ::dirfd(listing);
        const std::size_t base = path_.size();
        while (const dirent* entry = ::readdir(listing)) {
            if (cancelled()) return;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            const Kind kind = kind_of(folder, *entry);
            if (kind == Kind::Other || (kind == Kind::File && !has_font_extension(name))) continue;
            if (path_.empty() || path_.back() != '/') path_ += '/';
            path_ += name;
            if (kind == Kind::File) {
                visit_(path_);
            } else {
                // O_NOFOLLOW: a folder replaced by a link since the listing is not entered.
                FileHandle child(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (child.valid()) walk(std::move(child));
            }
            path_.resize(base);
        }
    }

    const std::function<void(const std::string&)>& visit_;
    const std::atomic<bool>* cancel_;
    std::string path_;
    int depth_ = 0;
};

// The text (invalid UTF-8 replaced), fully lower-cased. A path folds part by part: no case mapping makes or
// takes a '/', and none looks across one, so two paths fold alike exactly when their folders and their names
// do.
std::string folded(std::string_view text) {
    return is_valid_utf8(text) ? unicode_lower(text) : unicode_lower(lossy_utf8(text));
}

std::uint64_t mixed(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

constexpr std::uint64_t byte_ones = 0x0101010101010101ULL;
constexpr std::uint64_t byte_highs = 0x8080808080808080ULL;

// Up to eight bytes as one number, zero-filled.
std::uint64_t load_word(const char* bytes, std::size_t count) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, std::min<std::size_t>(count, 8));
    return word;
}

// Eight plain ASCII bytes with A-Z lower-cased.
std::uint64_t ascii_lowered(std::uint64_t word) {
    const std::uint64_t at_least_a = word + (0x80 - 'A') * byte_ones;
    const std::uint64_t above_z = word + (0x7F - 'Z') * byte_ones;
    return word | ((at_least_a & ~above_z & byte_highs) >> 2);
}

// A hash of the bytes eight at a time, lower-casing A-Z first when `lower`; the length goes in last.
std::uint64_t word_hash(std::string_view bytes, bool lower) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL;
    for (std::size_t at = 0; at < bytes.size(); at += 8) {
        const std::uint64_t word = load_word(bytes.data() + at, bytes.size() - at);
        h = (h ^ (lower ? ascii_lowered(word) : word)) * 0x100000001b3ULL;
        h ^= h >> 29;
    }
    return mixed(h ^ bytes.size());
}

bool plain_ascii(std::string_view text) {
    std::uint64_t high_bits = 0;
    for (std::size_t at = 0; at < text.size(); at += 8)
        high_bits |= load_word(text.data() + at, text.size() - at);
    return (high_bits & byte_highs) == 0;
}

// The hash of the folded text; plain ASCII is folded on the fly, without building it.
std::uint64_t folded_hash(std::string_view text) {
    return plain_ascii(text) ? word_hash(text, true) : word_hash(folded(text), false);
}

bool fold_alike(std::string_view a, std::string_view b) {
    if (plain_ascii(a) && plain_ascii(b)) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (ascii_lowered(static_cast<unsigned char>(a[i])) !=
                ascii_lowered(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
    return folded(a) == folded(b);
}

// A path's folder (all before its last '/') and name.
std::pair<std::string_view, std::string_view> split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {std::string_view(), path};
    return {std::string_view(path).substr(0, slash), std::string_view(path).substr(slash + 1)};
}

// The listed paths by folded folder, and in each folder by folded name: a file is looked up among the files
// of its own folder, whose table is small and stays in the cache, instead of in one table of every path.
class FoldedPaths {
  public:
    // True when no path listed before folds to the same text.
    bool insert(const std::vector<std::string>& listed, const std::string& path) {
        const auto [folder, name] = split(path);
        Folder& group = folder_of(listed, folder);
        const std::size_t position = listed.size();
        return group.names.find_or_add(folded_hash(name), position, [&](std::size_t other) {
            return fold_alike(split(listed[other]).second, name);
        }) == position;
    }

  private:
    struct Folder {
        std::size_t sample;  // the position of a path in this folder, whose folder text is compared
        std::size_t length;  // of the folder text
        HashSlots names;

        std::string_view text(const std::vector<std::string>& listed) const {
            return std::string_view(listed[sample]).substr(0, length);
        }
    };

    Folder& folder_of(const std::vector<std::string>& listed, std::string_view folder) {
        // A folder's files come one after another, apart from its sub-folders' files in between.
        if (current_ < folders_.size() && folders_[current_].text(listed) == folder)
            return folders_[current_];
        const std::size_t fresh = folders_.size();
        current_ = by_folder_.find_or_add(folded_hash(folder), fresh, [&](std::size_t other) {
            return fold_alike(folders_[other].text(listed), folder);
        });
        if (current_ == fresh) folders_.push_back({listed.size(), folder.size(), {}});
        return folders_[current_];
    }

    std::vector<Folder> folders_;
    HashSlots by_folder_;
    std::size_t current_ = 0;
};

}  // namespace

void walk_font_files(const std::filesystem::path& root,
                     const std::function<void(std::filesystem::path)>& visit,
                     const std::atomic<bool>* cancel) {
    const std::function<void(const std::string&)> as_path = [&](const std::string& path) { visit(path); };
    FontWalk(as_path, cancel).root(root);
}

std::vector<std::string> collect_font_files(const std::vector<std::filesystem::path>& roots,
                                            ScanProgress* progress) {
    std::vector<std::string> files;
    FoldedPaths seen;
    const std::atomic<bool>* cancel = progress ? &progress->cancel : nullptr;
    const std::function<void(const std::string&)> keep = [&](const std::string& path) {
        if (!seen.insert(files, path)) return;
        files.push_back(path);
        if (progress) progress->found.store(files.size(), std::memory_order_relaxed);
    };
    for (const auto& root : roots) FontWalk(keep, cancel).root(root);
    return files;
}

}  // namespace kernwell

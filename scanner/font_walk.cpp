#include "scanner/font_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "core/file_handle.h"
#include "core/file_status.h"
#include "core/folder_listing.h"
#include "core/long_path.h"
#include "core/text.h"
#include "scanner/file_facts.h"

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
                FileHandle child = open_any_length(path_, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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

}  // namespace

void walk_font_files(const std::filesystem::path& root,
                     const std::function<void(std::filesystem::path)>& visit,
                     const std::atomic<bool>* cancel) {
    const std::function<void(const std::string&)> as_path = [&](const std::string& path) { visit(path); };
    FontWalk(as_path, cancel).root(root);
}

void walk_font_paths(const std::filesystem::path& root, const std::function<void(const std::string&)>& visit,
                     const std::atomic<bool>* cancel) {
    FontWalk(visit, cancel).root(root);
}

}  // namespace kernwell

#include "scanner/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>

#include "core/file_handle.h"
#include "core/text.h"
#include "scanner/file_facts.h"
#include "scanner/scan.h"

namespace kernwell {
namespace {

bool has_font_extension(std::string_view name) {
    const auto ext = file_extension(name);
    return ext && is_valid_utf8(*ext) && is_font_extension(unicode_lower(*ext));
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

struct Entry {
    std::string name;
    Kind kind;
};

// Hand-written over fts(3): fts stats every entry and opens folders by their full path; this takes the type
// from the listing and opens each folder relative to its parent's descriptor, without following links.
class FontWalk {
  public:
    FontWalk(const std::function<void(std::filesystem::path)>& visit, const std::atomic<bool>* cancel)
        : visit_(visit), cancel_(cancel) {}

    void root(const std::filesystem::path& root) {
        path_ = root.native();
        // The root itself may be a link to a folder: it is followed, as a root that was asked for.
        FileHandle folder(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder.valid()) {
            walk(std::move(folder));
        } else if (errno == ENOTDIR) {
            struct stat st {};
            if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && has_font_extension(path_))
                visit_(path_);
        }
    }

  private:
    bool cancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }

    std::vector<Entry> list(int folder) {
        std::vector<Entry> entries;
        const int listing_fd = ::dup(folder);
        if (listing_fd < 0) return entries;
        DIR* listing = ::fdopendir(listing_fd);
        if (listing == nullptr) {
            ::close(listing_fd);
            return entries;
        }
        while (const dirent* entry = ::readdir(listing)) {
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            const Kind kind = kind_of(folder, *entry);
            if (kind == Kind::Folder || (kind == Kind::File && has_font_extension(name)))
                entries.push_back({name, kind});
        }
        ::closedir(listing);
        return entries;
    }

    void walk(FileHandle folder) {
        const auto entries = list(folder.get());
        const std::size_t base = path_.size();
        for (const auto& entry : entries) {
            if (cancelled()) return;
            if (path_.empty() || path_.back() != '/') path_ += '/';
            path_ += entry.name;
            if (entry.kind == Kind::File) {
                visit_(path_);
            } else {
                // O_NOFOLLOW: a folder replaced by a link since the listing is not entered.
                FileHandle child(::openat(folder.get(), entry.name.c_str(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!child.valid() && errno == EMFILE) {
                    // Out of descriptors in a very deep tree: this parent is given up to open the child.
                    folder = FileHandle();
                    child =
                        FileHandle(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                }
                if (child.valid()) walk(std::move(child));
                if (!folder.valid()) {
                    path_.resize(base);
                    folder =
                        FileHandle(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                    if (!folder.valid()) return;
                }
            }
            path_.resize(base);
        }
    }

    const std::function<void(std::filesystem::path)>& visit_;
    const std::atomic<bool>* cancel_;
    std::string path_;
};

}  // namespace

void walk_font_files(const std::filesystem::path& root,
                     const std::function<void(std::filesystem::path)>& visit,
                     const std::atomic<bool>* cancel) {
    FontWalk(visit, cancel).root(root);
}

std::vector<std::filesystem::path> collect_font_files(const std::vector<std::filesystem::path>& roots,
                                                      ScanProgress* progress) {
    std::vector<std::filesystem::path> files;
    std::unordered_set<std::string> seen;
    const std::atomic<bool>* cancel = progress ? &progress->cancel : nullptr;
    for (const auto& root : roots) {
        walk_font_files(
            root,
            [&](std::filesystem::path path) {
                if (!seen.insert(unicode_lower(path_text(path))).second) return;
                files.push_back(std::move(path));
                if (progress) progress->found.store(files.size(), std::memory_order_relaxed);
            },
            cancel);
    }
    return files;
}

}  // namespace kernwell

#include "scanner/protected_folders.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/text.h"
#include "scanner/protection.h"

namespace kernwell {
namespace {

namespace fs = std::filesystem;

// The folders the path rules protect whole; under /System/Library every folder whose name begins with
// "assets" counts, as the rule has no trailing slash there.
std::vector<std::string> protected_folder_paths() {
    std::vector<std::string> paths = {"/usr/share/fonts", "/System/Library/Fonts",
                                      "/System/Library/PrivateFrameworks"};
    std::error_code error;
    for (fs::directory_iterator it("/System/Library", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().native();
        if (is_valid_utf8(name) && unicode_lower(name).starts_with("assets"))
            paths.push_back(it->path().native());
    }
    return paths;
}

std::optional<std::string> real_path(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

bool at_or_in(std::string_view path, std::string_view folder) {
    if (folder == "/") return path.starts_with('/');
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

// A mount table field with its octal escapes (\040 for a space, …) undone.
std::string unescaped(std::string_view field) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 4 <= field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

struct Mount {
    dev_t device;
    std::string root;  // the folder of its file system that the mount shows
    std::string mount_point;
    std::string type;
    std::string options;
};

std::vector<Mount> mount_table() {
    std::vector<Mount> mounts;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        const std::size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream fields(line.substr(0, dash)), rest(line.substr(dash + 3));
        std::string id, parent, device, root, mount_point, type, source, options;
        fields >> id >> parent >> device >> root >> mount_point;
        rest >> type >> source >> options;
        unsigned major = 0, minor = 0;
        if (std::sscanf(device.c_str(), "%u:%u", &major, &minor) != 2) continue;
        mounts.push_back({makedev(major, minor), unescaped(root), unescaped(mount_point), type, options});
    }
    return mounts;
}

// The layer folders an overlay's options name (lowerdir may hold several, split by ':').
std::vector<std::string> overlay_layers(std::string_view options) {
    std::vector<std::string> layers;
    std::size_t at = 0;
    while (at <= options.size()) {
        const std::size_t comma = std::min(options.find(',', at), options.size());
        const std::string_view option = options.substr(at, comma - at);
        for (const std::string_view key : {"lowerdir=", "upperdir=", "lowerdir+=", "datadir+="}) {
            if (!option.starts_with(key)) continue;
            const std::string_view value = option.substr(key.size());
            std::size_t from = 0;
            while (from <= value.size()) {
                const std::size_t colon = std::min(value.find(':', from), value.size());
                if (colon > from) layers.push_back(unescaped(value.substr(from, colon - from)));
                from = colon + 1;
            }
        }
        at = comma + 1;
    }
    return layers;
}

// The folder of its file system that a resolved path is, through the mount that holds it.
std::optional<std::string> path_in_file_system(const std::string& real, dev_t device,
                                               const std::vector<Mount>& mounts) {
    const Mount* holder = nullptr;
    for (const auto& m : mounts)
        if (m.device == device && at_or_in(real, m.mount_point) &&
            (holder == nullptr || m.mount_point.size() > holder->mount_point.size()))
            holder = &m;
    if (holder == nullptr) return std::nullopt;
    const std::string tail = holder->mount_point == "/" ? real : real.substr(holder->mount_point.size());
    std::string inside = holder->root == "/" ? tail : holder->root + tail;
    return inside.empty() ? std::string("/") : inside;
}

}  // namespace

ProtectedFolders ProtectedFolders::look_up() {
    ProtectedFolders found;
    const auto mounts = mount_table();
    const auto add_root_of = [&](const std::string& mount_point, const std::string& reason) {
        struct stat st {};
        if (::stat(mount_point.c_str(), &st) == 0) found.folders_.push_back({st.st_dev, st.st_ino, reason});
    };
    for (const auto& path : protected_folder_paths()) {
        const auto reason = protection_reason(path + "/", std::nullopt);
        const auto real = real_path(path);
        struct stat st {};
        if (!reason || !real || ::stat(real->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        found.folders_.push_back({st.st_dev, st.st_ino, *reason});
        const auto inside = path_in_file_system(*real, st.st_dev, mounts);
        for (const auto& m : mounts) {
            // A bind mount of the folder or of a folder in it shows the same file system's folder elsewhere.
            if (inside && m.device == st.st_dev && at_or_in(m.root, *inside))
                add_root_of(m.mount_point, *reason);
            // An overlay reports a device of its own for every file: one with a protected layer counts whole.
            if (m.type == "overlay")
                for (const auto& layer : overlay_layers(m.options))
                    if (const auto real_layer = real_path(layer);
                        real_layer && at_or_in(*real_layer, *real)) {
                        add_root_of(m.mount_point, *reason);
                        break;
                    }
        }
    }
    return found;
}

std::optional<std::string> ProtectedFolders::reason_for_folder(std::string_view folder) const {
    if (folders_.empty() || folder.empty()) return std::nullopt;
    std::error_code error;
    std::string at = fs::absolute(fs::path(folder), error).native();
    if (error) return std::nullopt;
    // The folder itself, then each folder it lies in, as the file system resolves their paths.
    while (true) {
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0)
            for (const auto& f : folders_)
                if (f.device == st.st_dev && f.inode == st.st_ino) return f.reason;
        if (at == "/") return std::nullopt;
        while (at.size() > 1 && at.back() == '/') at.pop_back();
        at.resize(std::max<std::size_t>(at.rfind('/'), 1));
    }
}

}  // namespace kernwell

/*
 * Looks up one folder in a user-dirs.dirs text. user_dir chooses the config folder, reads the file
 * under a size cap and passes the bytes to user_dir_from, which takes them line by line:
 * quoted_value yields the unescaped value for the key, then resolve turns it into a path. Either
 * step answers nothing for a line it does not accept, and the walk goes on with the next line.
 */
#include "core/user_dirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/text.h"

namespace kernwell {
namespace {

// A settings file is a few lines; anything far larger is not one.
constexpr std::size_t kMaxFileSize = 64 * 1024;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view skip_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    return s;
}

// The quoted value of one `KEY="…"` line, backslash escapes undone; nothing when the line is another key or
// not of that form.
std::optional<std::string> quoted_value(std::string_view line, std::string_view key) {
    line = skip_blanks(line);
    if (!line.starts_with(key)) return std::nullopt;
    line = skip_blanks(line.substr(key.size()));
    // A longer key that merely begins with this one stops here: for XDG_DOCUMENTS_DIR2="…" the
    // rest starts with 2, not with =.
    if (!line.starts_with('=')) return std::nullopt;
    line = skip_blanks(line.substr(1));
    if (!line.starts_with('"')) return std::nullopt;
    line.remove_prefix(1);
    std::string value;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') return value;
        // The character after a backslash is taken literally, so \" adds a quote instead of ending
        // the value.
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        value.push_back(line[i]);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> resolve(const std::string& value, const std::filesystem::path& home) {
    std::string folder;
    if (value == "$HOME") {
        folder = home.native();
    } else if (value.starts_with("$HOME/")) {
        folder = home.native();
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // substr(5) drops $HOME but keeps the slash: with home /home/ann/ the value $HOME/Docs
        // gives /home/ann/Docs.
        folder += value.substr(5);
    } else if (value.starts_with('/')) {
        folder = value;
    } else {
        return std::nullopt;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || !is_valid_utf8(folder)) return std::nullopt;
    return std::filesystem::path(folder);
}

}  // namespace

std::optional<std::filesystem::path> user_dir_from(std::string_view contents, std::string_view key,
                                                   const std::filesystem::path& home) {
    std::optional<std::filesystem::path> found;
    while (!contents.empty()) {
        const auto end = contents.find('\n');
        const std::string_view line = contents.substr(0, end);
        // The last line may lack a newline; npos + 1 would wrap to 0 and read the same text
        // forever.
        contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
        // A later line that resolve refuses leaves an earlier folder in place.
        if (const auto value = quoted_value(line, key))
            if (auto folder = resolve(*value, home)) found = std::move(folder);
    }
    return found;
}

std::optional<std::filesystem::path> user_dir(std::string_view key, const std::filesystem::path& home) {
    std::filesystem::path config;
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    if (config_home != nullptr && config_home[0] == '/')
        config = config_home;
    else if (!home.empty())
        config = home / ".config";
    else
        return std::nullopt;
    // Non-blocking, and regular files only: a FIFO or device in its place must not hang the caller.
    const int fd = ::open((config / "user-dirs.dirs").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string contents;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(kMaxFileSize)) {
        contents.resize(kMaxFileSize);
        std::size_t filled = 0;
        // The buffer has the size of the cap, so a file that grows after fstat cannot overrun it;
        // end of file and a read error both end the loop with the bytes got so far.
        for (ssize_t n; filled < contents.size() &&
                        (n = ::read(fd, contents.data() + filled, contents.size() - filled)) > 0;)
            filled += static_cast<std::size_t>(n);
        contents.resize(filled);
    }
    ::close(fd);
    return user_dir_from(contents, key, home);
}

}  // namespace kernwell

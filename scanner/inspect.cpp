#include "scanner/inspect.h"

#include <sys/stat.h>

#include "core/text.h"
#include "scanner/file_facts.h"

namespace kernwell {

// File facts only; the font itself is read by the inspection engine.
FontRecord inspect_font(const std::filesystem::path& path) {
    FontRecord r;
    r.path = path_text(path);
    const std::string name = path.filename().native();
    r.file_name = (name.empty() || !is_valid_utf8(name)) ? "unknown" : name;
    if (auto ext = file_extension(name); ext && is_valid_utf8(*ext)) r.extension = unicode_lower(*ext);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        r.size_bytes = static_cast<std::uint64_t>(st.st_size);
        r.modified_epoch = st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
    }
    const auto stem = file_stem(name);
    r.family_name = (stem.empty() || !is_valid_utf8(stem)) ? "Unknown" : std::string(stem);
    r.canonical_family = r.family_name;
    r.subfamily_name = "Regular";
    return r;
}

}  // namespace kernwell

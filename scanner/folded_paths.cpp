#include "scanner/folded_paths.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/text.h"

namespace kernwell {
namespace {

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

}  // namespace

bool FoldedPaths::insert(const std::vector<std::string>& listed, const std::string& path) {
    const auto [folder, name] = split(path);
    Folder& group = folder_of(listed, folder);
    const std::size_t position = listed.size();
    return group.names.find_or_add(folded_hash(name), position, [&](std::size_t other) {
        return fold_alike(split(listed[other]).second, name);
    }) == position;
}

FoldedPaths::Folder& FoldedPaths::folder_of(const std::vector<std::string>& listed, std::string_view folder) {
    // A folder's files come one after another, apart from its sub-folders' files in between.
    if (current_ < folders_.size() && folders_[current_].text(listed) == folder) return folders_[current_];
    const std::size_t fresh = folders_.size();
    current_ = by_folder_.find_or_add(folded_hash(folder), fresh, [&](std::size_t other) {
        return fold_alike(folders_[other].text(listed), folder);
    });
    if (current_ == fresh) folders_.push_back({listed.size(), folder.size(), {}});
    return folders_[current_];
}

}  // namespace kernwell

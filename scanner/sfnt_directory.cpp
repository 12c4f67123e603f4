/*
 * Finds where the faces of a font file start and looks up tables by scanning one face's records. A
 * FaceDirectory comes from at, which first checks that the whole record array fits in the file.
 */
#include "scanner/sfnt_directory.h"

#include <algorithm>

namespace kernwell {

std::vector<std::uint64_t> face_offsets(const SfntCursor& file, std::size_t most) {
    if (file.u32(0) != sfnt_tag("ttcf")) return {0};
    const auto count = file.u32(8);
    // The whole offset array must fit even when most is smaller; 4ull keeps the product from
    // wrapping at 32 bits.
    if (!count || !file.holds(12, 4ull * *count)) return {};
    std::vector<std::uint64_t> faces;
    faces.reserve(std::min<std::size_t>(*count, most));
    for (std::uint32_t i = 0; i < *count && faces.size() < most; ++i)
        faces.push_back(file.u32(12 + 4ull * i).value_or(0));
    return faces;
}

std::optional<FaceDirectory> FaceDirectory::at(const SfntCursor& file, std::uint64_t face) {
    const auto count = file.u16(face + 4);
    if (!count || !file.holds(face + 12, 16ull * *count)) return std::nullopt;
    return FaceDirectory(file, face + 12, *count);
}

std::optional<TableBytes> FaceDirectory::record(std::uint32_t tag) const {
    // Scanning from the last record makes the later duplicate win, while one whose range leaves
    // the file falls through to an earlier one.
    for (std::uint32_t i = count_; i-- > 0;) {
        const std::uint64_t record = records_ + 16ull * i;
        if (file_.u32(record) != tag) continue;
        const auto checksum = file_.u32(record + 4);
        const auto offset = file_.u32(record + 8);
        const auto length = file_.u32(record + 12);
        if (!checksum || !offset || !length) continue;
        if (auto table = file_.slice(*offset, *length)) return TableBytes{*table, *checksum};
    }
    return std::nullopt;
}

std::optional<SfntCursor> FaceDirectory::table(std::uint32_t tag) const {
    const auto found = record(tag);
    if (!found) return std::nullopt;
    return found->data;
}

}  // namespace kernwell

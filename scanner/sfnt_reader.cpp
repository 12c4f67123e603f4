#include "scanner/sfnt_reader.h"

#include <unordered_set>

namespace kernwell {

namespace {

constexpr std::uint32_t truetype_magic = 0x00010000;
// The fixed lengths of head and hhea. Tools that pad table lengths list them longer: a longer table is read
// from its first bytes, and only a shorter one is a fault.
constexpr std::uint32_t head_length = 54;
constexpr std::uint32_t hhea_length = 36;

bool is_face_magic(std::uint32_t magic) {
    return magic == truetype_magic || magic == sfnt_tag("OTTO") || magic == sfnt_tag("true");
}

// The offsets of the faces: the file start for a plain sfnt, the collection's entries for "ttcf"; face 0's
// own magic is checked, the others need only lie inside the file.
std::expected<std::vector<std::uint64_t>, SfntFault> face_offsets(const SfntCursor& file) {
    const auto magic = file.u32(0);
    if (!magic) return std::unexpected(SfntFault::UnknownMagic);
    if (is_face_magic(*magic)) return std::vector<std::uint64_t>{0};
    if (*magic != sfnt_tag("ttcf")) return std::unexpected(SfntFault::UnknownMagic);
    const auto faces = file.u32(8);
    if (!faces) return std::unexpected(SfntFault::MalformedFont);
    if (*faces == 0) return std::unexpected(SfntFault::FaceIndexOutOfBounds);
    const std::uint64_t array_end = 12 + 4ull * *faces;
    if (!file.holds(0, array_end)) return std::unexpected(SfntFault::MalformedFont);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(*faces);
    for (std::uint32_t i = 0; i < *faces; ++i) {
        const std::uint32_t offset = *file.u32(12 + 4ull * i);
        if (offset < array_end || offset > file.size()) return std::unexpected(SfntFault::MalformedFont);
        if (i == 0) {
            const auto face_magic = file.u32(offset);
            if (!face_magic || !is_face_magic(*face_magic)) return std::unexpected(SfntFault::UnknownMagic);
        }
        offsets.push_back(offset);
    }
    return offsets;
}

struct Tables {
    std::optional<SfntCursor> head, hhea, maxp, cmap, name;
};

std::optional<SfntCursor>* table_slot(Tables& tables, std::uint32_t table_tag) {
    switch (table_tag) {
        case sfnt_tag("head"):
            return &tables.head;
        case sfnt_tag("hhea"):
            return &tables.hhea;
        case sfnt_tag("maxp"):
            return &tables.maxp;
        case sfnt_tag("cmap"):
            return &tables.cmap;
        case sfnt_tag("name"):
            return &tables.name;
        default:
            return nullptr;
    }
}

// Appends the face's records; a directory cut short, or a record whose range leaves the file, is a fault.
std::expected<void, SfntFault> read_records(const SfntCursor& file, std::uint64_t face,
                                            std::vector<TableRecord>& records) {
    const auto count = file.u16(face + 4);
    if (!count || !file.holds(face, 12 + 16ull * *count)) return std::unexpected(SfntFault::MalformedFont);
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::uint64_t at = face + 12 + 16ull * i;
        const TableRecord record{*file.u32(at), *file.u32(at + 4), *file.u32(at + 8), *file.u32(at + 12)};
        if (!file.holds(record.offset, record.length)) return std::unexpected(SfntFault::MalformedFont);
        records.push_back(record);
    }
    return {};
}

// Face 0's tables; a later record of the same tag wins.
Tables find_tables(const SfntCursor& file, std::span<const TableRecord> records) {
    Tables tables;
    for (const auto& record : records)
        if (auto* slot = table_slot(tables, record.tag)) *slot = file.slice(record.offset, record.length);
    return tables;
}

std::optional<std::uint16_t> units_per_em(const std::optional<SfntCursor>& head) {
    if (!head || head->size() < head_length) return std::nullopt;
    const std::uint16_t units = *head->u16(18);
    const std::int16_t loca_format = *head->i16(50);
    if (units < 16 || units > 16384 || (loca_format != 0 && loca_format != 1)) return std::nullopt;
    return units;
}

bool maxp_parses(const std::optional<SfntCursor>& maxp) {
    if (!maxp) return false;
    const auto version = maxp->u32(0);
    const auto glyphs = maxp->u16(4);
    return version && glyphs && (*version == 0x00005000 || *version == 0x00010000) && *glyphs >= 1;
}

}  // namespace

std::string_view fault_name(SfntFault fault) {
    switch (fault) {
        case SfntFault::MalformedFont:
            return "MalformedFont";
        case SfntFault::UnknownMagic:
            return "UnknownMagic";
        case SfntFault::FaceIndexOutOfBounds:
            return "FaceIndexOutOfBounds";
        case SfntFault::NoHeadTable:
            return "NoHeadTable";
        case SfntFault::NoHheaTable:
            return "NoHheaTable";
        case SfntFault::NoMaxpTable:
            return "NoMaxpTable";
    }
    return "MalformedFont";
}

std::expected<SfntFace, SfntFault> parse_first_face(std::span<const std::uint8_t> bytes) {
    const SfntCursor file(bytes);
    const auto faces = face_offsets(file);
    if (!faces) return std::unexpected(faces.error());
    SfntFace result;
    std::size_t first_face_records = 0;
    std::unordered_set<std::uint64_t> read_faces;
    for (std::size_t i = 0; i < faces->size(); ++i) {
        // A face listed twice has the same records; it is read once.
        if (!read_faces.insert((*faces)[i]).second) continue;
        if (auto read = read_records(file, (*faces)[i], result.records); !read)
            return std::unexpected(read.error());
        if (i == 0) first_face_records = result.records.size();
        // Distinct faces' directories take distinct bytes: more of them than the file holds overlap.
        if (12 * read_faces.size() + 16 * result.records.size() > file.size())
            return std::unexpected(SfntFault::MalformedFont);
    }
    const auto tables = find_tables(file, std::span(result.records).first(first_face_records));
    const auto units = units_per_em(tables.head);
    if (!units) return std::unexpected(SfntFault::NoHeadTable);
    if (!tables.hhea || tables.hhea->size() < hhea_length) return std::unexpected(SfntFault::NoHheaTable);
    if (!maxp_parses(tables.maxp)) return std::unexpected(SfntFault::NoMaxpTable);
    result.units_per_em = *units;
    result.name_table = tables.name;
    if (tables.cmap) result.character_map = CharacterMap::open(*tables.cmap);
    return result;
}

}  // namespace kernwell

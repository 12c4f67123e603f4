#include <cstddef>
#include <cstdint>
#include <span>

#include "core/records.h"
#include "scanner/cmap_check.h"
#include "scanner/glyf_check.h"
#include "scanner/inspect.h"
#include "scanner/name_table.h"
#include "scanner/sfnt_directory.h"
#include "scanner/sfnt_reader.h"
#include "scanner/table_checksums.h"

namespace {

// The inspection walks outlines only where glyf records no checksum, and a real font's seed records one:
// the walk is run here on every face's tables as they stand.
void walk_outlines(std::span<const std::uint8_t> bytes) {
    const kernwell::SfntCursor file(bytes);
    for (const auto face : kernwell::face_offsets(file, 64)) {
        const auto directory = kernwell::FaceDirectory::at(file, face);
        if (!directory) continue;
        const auto maxp = directory->table(kernwell::sfnt_tag("maxp"));
        const auto head = directory->table(kernwell::sfnt_tag("head"));
        const auto cmap = directory->table(kernwell::sfnt_tag("cmap"));
        const auto loca = directory->table(kernwell::sfnt_tag("loca"));
        const auto glyf = directory->table(kernwell::sfnt_tag("glyf"));
        if (!maxp || !head || !loca || !glyf) continue;
        const std::uint16_t glyphs = maxp->u16(4).value_or(0);
        const bool long_offsets = head->i16(50) == 1;
        kernwell::GlyphSet mapped(glyphs);
        if (cmap) static_cast<void>(kernwell::character_map_fault(*cmap, glyphs, mapped));
        mapped.add_range(0, glyphs);  // every outline, mapped or not
        static_cast<void>(kernwell::glyph_outline_fault(*loca, *glyf, glyphs, long_offsets, mapped));
    }
}

}  // namespace

// Arbitrary bytes as a font file's content: every outcome is a record, never a crash or an out-of-bounds
// read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    kernwell::FontRecord record;
    kernwell::inspect_content(record, "/fuzz/input.ttf", bytes);
    const auto face = kernwell::parse_first_face(bytes);
    if (face) {
        // Steps that split words and tables at odd places, unlike the inspection's fixed chunks.
        kernwell::TableChecksums sums(bytes, face->records);
        for (std::size_t at = 0; at < size; at += 7) sums.advance_to(at + 7);
        static_cast<void>(sums.first_mismatch());
    }
    if (face && face->character_map) {
        // Code points beyond the samples reach the other branches of the subtable lookups.
        for (const char32_t c : {0x0u, 0x7Fu, 0xFFu, 0x100u, 0x8140u, 0xFFFEu, 0xFFFFu, 0x10000u, 0x1F600u,
                                 0x10FFFFu, 0xFFFFFFFFu})
            static_cast<void>(face->character_map->glyph_for(c));
    }
    walk_outlines(bytes);
    return 0;
}

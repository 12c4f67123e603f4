#include <cstddef>
#include <cstdint>
#include <span>

#include "core/records.h"
#include "scanner/inspect.h"
#include "scanner/name_table.h"
#include "scanner/sfnt_reader.h"
#include "scanner/table_checksums.h"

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
    return 0;
}

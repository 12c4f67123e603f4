#include "scanner/structure_check.h"

#include <expected>
#include <vector>

#include <fmt/core.h>

#include "scanner/cff_check.h"
#include "scanner/cmap_check.h"
#include "scanner/glyf_check.h"
#include "scanner/hmtx_check.h"
#include "scanner/name_check.h"
#include "scanner/os2_check.h"
#include "scanner/post_check.h"
#include "scanner/sfnt_directory.h"

namespace kernwell {

namespace {

struct FaceTables {
    std::optional<SfntCursor> head, maxp, loca, glyf, cff, cff2, hhea, hmtx, cmap, name, os2, post;
    bool glyf_checksum_recorded = false;
};

FaceTables face_tables(const FaceDirectory& directory) {
    const auto glyf = directory.record(sfnt_tag("glyf"));
    return {directory.table(sfnt_tag("head")), directory.table(sfnt_tag("maxp")),
            directory.table(sfnt_tag("loca")), glyf ? std::optional(glyf->data) : std::nullopt,
            directory.table(sfnt_tag("CFF ")), directory.table(sfnt_tag("CFF2")),
            directory.table(sfnt_tag("hhea")), directory.table(sfnt_tag("hmtx")),
            directory.table(sfnt_tag("cmap")), directory.table(sfnt_tag("name")),
            directory.table(sfnt_tag("OS/2")), directory.table(sfnt_tag("post")),
            glyf && glyf->checksum != 0};
}

// The same bytes: faces of a collection share tables, and a shared table is judged once.
bool same(const std::optional<SfntCursor>& a, const std::optional<SfntCursor>& b) {
    if (!a || !b) return !a && !b;
    return a->bytes().data() == b->bytes().data() && a->size() == b->size();
}

struct FaceFacts {
    std::uint16_t glyph_count = 0;
    bool long_offsets = false;
};

// The sfnt reader holds face 0 to these rules; a collection's other faces are held to them here.
std::expected<FaceFacts, TableFault> face_facts(const FaceTables& t) {
    const auto glyphs = t.maxp ? t.maxp->u16(4) : std::nullopt;
    const auto version = t.maxp ? t.maxp->u32(0) : std::nullopt;
    if (!glyphs || *glyphs == 0 || (version != 0x00005000u && version != 0x00010000u))
        return std::unexpected(TableFault{"maxp", "it gives no glyph count"});
    const auto format = t.head && t.head->size() >= 54 ? t.head->i16(50) : std::nullopt;
    if (format != 0 && format != 1) return std::unexpected(TableFault{"head", "it gives no offset format"});
    return FaceFacts{*glyphs, format == 1};
}

using Check = std::optional<TableFault>;

Check outline_fault(const FaceTables& t, const FaceFacts& facts, const GlyphSet& mapped) {
    if (!t.glyf) return std::nullopt;  // loca without glyf: a font of bitmaps only
    if (!t.loca) return TableFault{"glyf", "no loca table locates its glyphs"};
    if (auto fault = loca_fault(*t.loca, *t.glyf, facts.glyph_count, facts.long_offsets)) return fault;
    // A recorded checksum judges the outlines' bytes before these checks run, and bytes that still match
    // it are the font as made, judged by whether applications use it, not outline by outline (Debian's
    // umefont draws its text with 18 broken outlines). Walking outlines costs about three quarters of the
    // file's digest, so only a glyf that records no checksum is walked.
    if (t.glyf_checksum_recorded) return std::nullopt;
    return glyph_outline_fault(*t.loca, *t.glyf, facts.glyph_count, facts.long_offsets, mapped);
}

// Each check with the tables it reads, so that one a previous face already passed is skipped.
Check face_fault(const FaceTables& t, std::span<const FaceTables> before) {
    const auto facts = face_facts(t);
    if (!facts) return facts.error();
    const auto judged = [&](auto... tables) {
        for (const FaceTables& other : before) {
            const auto other_facts = face_facts(other);
            if (other_facts && other_facts->glyph_count == facts->glyph_count &&
                other_facts->long_offsets == facts->long_offsets && (same(t.*tables, other.*tables) && ...))
                return true;
        }
        return false;
    };
    // The character map first: the outlines judged are those of the glyphs it maps.
    GlyphSet mapped(facts->glyph_count);
    if (t.cmap)
        if (auto fault = character_map_fault(*t.cmap, facts->glyph_count, mapped)) return fault;
    if (!judged(&FaceTables::loca, &FaceTables::glyf, &FaceTables::cmap))
        if (auto fault = outline_fault(t, *facts, mapped)) return fault;
    if (t.cff && !judged(&FaceTables::cff))
        if (auto fault = cff_fault(*t.cff, facts->glyph_count)) return fault;
    if (t.cff2 && !judged(&FaceTables::cff2))
        if (auto fault = cff2_fault(*t.cff2, facts->glyph_count)) return fault;
    if (t.hhea && t.hmtx && !judged(&FaceTables::hhea, &FaceTables::hmtx))
        if (auto fault = horizontal_metrics_fault(*t.hhea, *t.hmtx, facts->glyph_count)) return fault;
    if (t.name && !judged(&FaceTables::name))
        if (auto fault = name_storage_fault(*t.name)) return fault;
    if (t.os2 && !judged(&FaceTables::os2))
        if (auto fault = os2_length_fault(*t.os2)) return fault;
    if (t.post && !judged(&FaceTables::post))
        if (auto fault = post_fault(*t.post)) return fault;
    return std::nullopt;
}

std::string reason(const TableFault& fault, std::size_t face) {
    if (face == 0) return fmt::format("Broken {} table: {}", fault.tag, fault.what);
    return fmt::format("Broken {} table: {} (face {})", fault.tag, fault.what, face);
}

// Collections in use hold a few dozen faces at most (Debian's largest, 10); a crafted one that lists
// millions would otherwise be judged face by face, each against all before it.
constexpr std::size_t most_faces_judged = 64;

}  // namespace

std::optional<std::string> structure_fault(std::span<const std::uint8_t> bytes) {
    const SfntCursor file(bytes);
    const auto faces = face_offsets(file, most_faces_judged);
    std::vector<FaceTables> judged;
    judged.reserve(faces.size());
    for (std::size_t face = 0; face < faces.size(); ++face) {
        const auto directory = FaceDirectory::at(file, faces[face]);
        if (!directory) continue;
        judged.push_back(face_tables(*directory));
        if (auto fault = face_fault(judged.back(), std::span(judged).first(judged.size() - 1)))
            return reason(*fault, face);
    }
    return std::nullopt;
}

}  // namespace kernwell

/*
 * Picks a font face's names out of its naming table. read_face_names walks the records, lets
 * slot_for choose the field by name ID, and decodes and trims a text before storing it, so an
 * unusable record is skipped without disturbing what an earlier one stored. Decoding joins UTF-16
 * surrogate pairs into code points, which append_utf8 writes out.
 */
#include "scanner/name_table.h"

#include "core/text.h"

namespace kernwell {

namespace {

constexpr std::uint16_t english_us = 0x0409;

// c must be a code point up to 0x10FFFF and no surrogate, which the decoder below ensures. U+00E9
// takes the second branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<std::string>* slot_for(FaceNames& names, std::uint16_t name_id) {
    switch (name_id) {
        case 1:
            return &names.family;
        case 2:
            return &names.subfamily;
        case 6:
            return &names.postscript;
        case 16:
            return &names.typographic_family;
        case 17:
            return &names.typographic_subfamily;
        default:
            return nullptr;
    }
}

bool is_unicode_encoded(std::uint16_t platform, std::uint16_t encoding) {
    return platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1));
}

}  // namespace

// ICU converts host-order UTF-16 only; decoding the big-endian bytes directly needs no copy.
std::optional<std::string> utf16be_to_utf8(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = static_cast<char32_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        // A low surrogate is legal only after a high one, and that case consumes it below, so one
        // met here is unpaired.
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= units) return std::nullopt;
            const char32_t next = static_cast<char32_t>(bytes[2 * i + 2] << 8 | bytes[2 * i + 3]);
            if (next < 0xDC00 || next > 0xDFFF) return std::nullopt;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        }
        append_utf8(out, c);
    }
    return out;
}

FaceNames read_face_names(SfntCursor table) {
    FaceNames names;
    const auto count = table.u16(2);
    const auto storage_offset = table.u16(4);
    if (!count || !storage_offset) return names;
    const auto storage = table.tail(*storage_offset);
    if (!storage) return names;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const std::uint64_t record = 6 + 12ull * i;
        // Later records lie further on, so none of them would fit either; past this test the
        // record's fields are dereferenced without a check of their own.
        if (!table.holds(record, 12)) break;
        const std::uint16_t platform = *table.u16(record);
        const std::uint16_t encoding = *table.u16(record + 2);
        const std::uint16_t language = *table.u16(record + 4);
        auto* slot = slot_for(names, *table.u16(record + 6));
        if (slot == nullptr || !is_unicode_encoded(platform, encoding)) continue;
        // A later English record replaces an earlier English one too; among other languages the
        // first usable one stays unless a usable English one follows.
        if (language != english_us && slot->has_value()) continue;
        const auto text = storage->slice(*table.u16(record + 10), *table.u16(record + 8));
        if (!text) continue;
        const auto decoded = utf16be_to_utf8(text->bytes());
        if (!decoded) continue;
        std::string trimmed = trim_white_space(*decoded);
        if (trimmed.empty()) continue;
        *slot = std::move(trimmed);
    }
    return names;
}

}  // namespace kernwell

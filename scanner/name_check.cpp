/*
 * Checks that a font's naming table stays within its own bounds, returning the first fault found
 * or nothing. The record array is measured first, then each record's text against the string
 * storage; format 1 repeats both steps for the language tags that follow the records.
 */
#include "scanner/name_check.h"

#include <fmt/core.h>

namespace kernwell {

namespace {

constexpr std::uint64_t record_bytes = 12;

// Each (length, offset) pair, count of them from at, every stride bytes, names a text inside the storage.
std::optional<std::uint32_t> first_text_outside(const SfntCursor& name, const SfntCursor& storage,
                                                std::uint64_t at, std::uint32_t count, std::uint64_t stride) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto length = name.u16(at + stride * i);
        const auto offset = name.u16(at + stride * i + 2);
        // A pair that cannot itself be read counts as outside too; the index returned ends up in
        // the fault's message.
        if (!length || !offset || !storage.holds(*offset, *length)) return i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<TableFault> name_storage_fault(const SfntCursor& name) {
    const auto format = name.u16(0);
    const auto count = name.u16(2);
    const auto storage_offset = name.u16(4);
    if (!format || !count || !storage_offset || !name.holds(6, record_bytes * *count))
        return TableFault{"name", "its records run past its end"};
    const auto storage = name.tail(*storage_offset);
    if (!storage) return TableFault{"name", "its string storage lies past its end"};
    // A record's length and offset are its last two fields, at bytes 8 and 10 of its 12.
    if (const auto record = first_text_outside(name, *storage, 6 + 8, *count, record_bytes))
        return TableFault{"name", fmt::format("record {} points outside the string storage", *record)};
    if (*format != 1) return std::nullopt;
    // With 2 records the tag count is at 6 + 12 * 2 = 30 and the first tag's pair at 32.
    const std::uint64_t tags_at = 6 + record_bytes * *count;
    const auto tags = name.u16(tags_at);
    if (!tags || !name.holds(tags_at + 2, 4ull * *tags))
        return TableFault{"name", "its language tags run past its end"};
    if (const auto tag = first_text_outside(name, *storage, tags_at + 2, *tags, 4))
        return TableFault{"name", fmt::format("language tag {} points outside the string storage", *tag)};
    return std::nullopt;
}

}  // namespace kernwell

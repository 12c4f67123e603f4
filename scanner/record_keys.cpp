/*
 * Packs each record's lower-cased family, file name and name-conflict key end to end into the text
 * of its slice, notes where each one stops, and stores the hashes beside them. The constructor
 * fixes the slices and reserves their room. After that add() appends, so a record's place within
 * its slice comes from the order of the calls, not from the index passed.
 */
#include "scanner/record_keys.h"

#include <algorithm>
#include <functional>

#include "core/text.h"

namespace kernwell {
namespace {

std::uint64_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

// Appends the record's name-conflict key to keys; nothing when the record has no name.
void append_name_key(const FontRecord& r, std::string& keys) {
    std::string room, second_room;
    const std::string_view postscript = trim_white_space_into(r.postscript_name, room);
    if (!postscript.empty()) {
        keys += "ps:";
        append_unicode_lower(keys, postscript);
        return;
    }
    const std::string_view family = trim_white_space_into(r.family_name, room);
    if (family.empty()) return;
    keys += "fam:";
    append_unicode_lower(keys, family);
    keys += "::";
    append_unicode_lower(keys, trim_white_space_into(r.subfamily_name, second_room));
}

}  // namespace

RecordKeys::RecordKeys(std::size_t count, std::size_t slice_length)
    : slice_length_(std::max<std::size_t>(slice_length, 1)) {
    // Rounded up: 11 records in slices of 4 give (11 + 3) / 4 = 3 slices, the last reserving for
    // 3. An empty list makes of() pass a length of 0, which is raised to 1 so that this division
    // is defined.
    slices_.resize((count + slice_length_ - 1) / slice_length_);
    for (std::size_t s = 0; s < slices_.size(); ++s) {
        const std::size_t records = std::min(slice_length_, count - s * slice_length_);
        slices_[s].ends.reserve(records * texts_per_record);
        slices_[s].hashes.reserve(records);
        slices_[s].text.reserve(records * 64);
    }
}

RecordKeys RecordKeys::of(const std::vector<FontRecord>& records) {
    RecordKeys keys(records.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) keys.add(i, records[i]);
    return keys;
}

void RecordKeys::add(std::size_t index, const FontRecord& r) {
    Slice& s = slices_[index / slice_length_];
    append_unicode_lower(s.text, r.family_name);
    s.ends.push_back(s.text.size());
    append_unicode_lower(s.text, r.file_name);
    s.ends.push_back(s.text.size());
    const std::size_t name_begin = s.text.size();
    if (!r.corrupted) append_name_key(r, s.text);
    // Pushed even when no key was added: text() finds a text at 3 * record + which, so a missing
    // end would shift the texts of the slice's later records.
    s.ends.push_back(s.text.size());
    Hashes h;
    if (!r.corrupted) {
        if (!r.sha256.empty()) h.content = hash_of(r.sha256);
        h.name = hash_of(std::string_view(s.text).substr(name_begin));
        h.family = hash_of(r.canonical_family);
        h.language = hash_of(r.primary_language);
    }
    s.hashes.push_back(h);
}

}  // namespace kernwell

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

namespace kernwell {

// The lower-cased texts and the hashes by which grouping, the breakdowns and the display sort look records
// up, derived once per record. A scan derives them on the worker that made the record, slice by slice, so the
// steps after the workers only compare and count.
class RecordKeys {
  public:
    struct Hashes {
        std::uint64_t content = 0;   // of the SHA-256 text
        std::uint64_t name = 0;      // of the name-conflict key
        std::uint64_t family = 0;    // of canonical_family
        std::uint64_t language = 0;  // of primary_language
    };

    // Room for `count` records, added slice by slice: record i belongs to slice i / slice_length.
    RecordKeys(std::size_t count, std::size_t slice_length);

    // The keys of every record, derived here one after another.
    static RecordKeys of(const std::vector<FontRecord>& records);

    // Derives the keys of record `index` from it. The records of one slice are added in ascending order,
    // by one thread; different slices may be added by different threads at once.
    void add(std::size_t index, const FontRecord& record);

    // Unicode lower-cased family_name and file_name.
    std::string_view family(std::size_t index) const { return text(index, 0); }
    std::string_view file(std::size_t index) const { return text(index, 1); }
    // "ps:" and the trimmed, lower-cased PostScript name; else "fam:" family "::" subfamily, both trimmed and
    // lower-cased; empty when the record has neither name.
    std::string_view name(std::size_t index) const { return text(index, 2); }
    const Hashes& hashes(std::size_t index) const { return slice(index).hashes[index % slice_length_]; }

  private:
    static constexpr std::size_t texts_per_record = 3;

    // The texts of one slice's records, one after another in one text, so that no key costs an allocation.
    struct Slice {
        std::string text;
        std::vector<std::size_t> ends;  // end of each text in `text`, texts_per_record per record
        std::vector<Hashes> hashes;
    };

    const Slice& slice(std::size_t index) const { return slices_[index / slice_length_]; }
    std::string_view text(std::size_t index, std::size_t which) const {
        const Slice& s = slice(index);
        const std::size_t at = (index % slice_length_) * texts_per_record + which;
        const std::size_t begin = at == 0 ? 0 : s.ends[at - 1];
        return std::string_view(s.text).substr(begin, s.ends[at] - begin);
    }

    std::size_t slice_length_;
    std::vector<Slice> slices_;
};

}  // namespace kernwell

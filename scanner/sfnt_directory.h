#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "scanner/sfnt_cursor.h"

namespace kernwell {

// Where each face of a file begins: the file start for a plain sfnt, the listed offsets of a "ttcf"
// collection in the order listed, at most `most` of them; empty when the collection header cannot be read.
std::vector<std::uint64_t> face_offsets(const SfntCursor& file, std::size_t most);

// A table's bytes and the checksum its record gives for them.
struct TableBytes {
    SfntCursor data;
    std::uint32_t checksum = 0;
};

// One face's table directory: its tables found by tag.
class FaceDirectory {
  public:
    // The directory of the face at offset; nothing when its record array does not fit in the file.
    static std::optional<FaceDirectory> at(const SfntCursor& file, std::uint64_t face);

    // The table with this tag as the sfnt reader finds it: a record whose range leaves the file counts as
    // unlisted, and of two records with the same tag the later counts.
    std::optional<SfntCursor> table(std::uint32_t tag) const;
    std::optional<TableBytes> record(std::uint32_t tag) const;

  private:
    FaceDirectory(const SfntCursor& file, std::uint64_t records, std::uint16_t count)
        : file_(file), records_(records), count_(count) {}

    SfntCursor file_;
    std::uint64_t records_ = 0;
    std::uint16_t count_ = 0;
};

}  // namespace kernwell

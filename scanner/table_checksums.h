#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scanner/sfnt_reader.h"

namespace kernwell {

// Whether a record's checksum is held against its table. Healthy fonts carry stale sums in head (tools
// disagree on how checkSumAdjustment enters it) and in the metadata tables that tools edit after a font is
// made (name, OS/2, post, DSIG); a checksum of 0 means none was recorded.
bool checksum_is_judged(const TableRecord& record);

// The tag as text: its four bytes, each outside printable ASCII shown as '?'.
std::string tag_text(std::uint32_t tag);

// The sums of a file's judged tables (32-bit big-endian words, the last one padded), added as the caller
// passes over the file's bytes in order, so each part is summed while the digest has it in the cache.
class TableChecksums {
  public:
    TableChecksums() = default;
    TableChecksums(std::span<const std::uint8_t> file, std::span<const TableRecord> records);

    // The caller has passed over the file's bytes before end.
    void advance_to(std::size_t end);

    // The tag of the first judged record whose sum matches its checksum neither with zero padding nor with
    // the file's own padding bytes; sums what has not been passed over yet.
    std::optional<std::uint32_t> first_mismatch();

  private:
    // One table range, summed once however many records list it.
    struct Sum {
        std::uint64_t offset = 0, length = 0;
        std::uint64_t next = 0;       // the next word to add
        std::uint64_t words_end = 0;  // the end of the range's whole words
        std::uint32_t sum = 0;
    };
    struct Judged {
        std::uint32_t tag = 0, checksum = 0;
        std::size_t sum = 0;  // index in sums_
    };

    std::span<const std::uint8_t> file_;
    std::vector<Sum> sums_;          // in order of offset
    std::vector<Judged> judged_;     // in record order
    std::size_t next_started_ = 0;   // sums_ from here on start after what was passed over
    std::vector<std::size_t> open_;  // started sums with words left
};

// The SHA-256 digest of the file (64 lower-case hexadecimal digits) with the judged tables summed in the same
// pass: each chunk is summed right after it is hashed, while it is still in the cache, so a large file is
// brought from memory once. chunk_bytes is how much is hashed before it is summed.
inline constexpr std::size_t digest_chunk_bytes = 32 << 10;
std::string digest_and_sum(std::span<const std::uint8_t> file, TableChecksums& sums,
                           std::size_t chunk_bytes = digest_chunk_bytes);

}  // namespace kernwell

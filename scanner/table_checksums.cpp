/*
 * Checks font tables against the checksums in their directory records during the same pass that
 * hashes the file. The TableChecksums constructor reduces the records to distinct byte ranges
 * sorted by offset, plus a list of judged records that point into them. digest_and_sum hashes a
 * chunk, then calls advance_to with the chunk's end, and first_mismatch sums whatever remains
 * before it compares. The object holds a span, not a copy, so the file's bytes must stay alive and
 * unchanged until the last of these calls.
 */
#include "scanner/table_checksums.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "scanner/sfnt_cursor.h"
#include "scanner/sha256.h"

namespace kernwell {

namespace {

// Copies through memcpy because a table may start at any offset, so the word need not be aligned.
// Bytes 12 34 56 78 give 0x12345678 on either byte order.
std::uint32_t big_endian_word(const std::uint8_t* at) {
    std::uint32_t word;
    std::memcpy(&word, at, 4);
    if constexpr (std::endian::native == std::endian::little) word = std::byteswap(word);
    return word;
}

// A plain loop over whole words, which the compiler vectorises; with AVX2 where the processor has it, whose
// byte shuffles make the byte-order swap cheap.
__attribute__((target_clones("avx2", "default"))) std::uint32_t add_words(std::uint32_t sum,
                                                                          const std::uint8_t* at,
                                                                          std::uint64_t words) {
    // Unsigned addition wraps modulo 2^32, so a table's sum can be carried from call to call and
    // split at any word.
    for (std::uint64_t i = 0; i < words; ++i) sum += big_endian_word(at + 4 * i);
    return sum;
}

// The last, partial word: its bytes, then the padding bytes the file has after it (taken when
// `file_padding`), zeros for the rest.
std::uint32_t last_word(std::span<const std::uint8_t> file, std::uint64_t from, std::uint64_t table_end,
                        bool file_padding) {
    // For a last byte 05 followed in the file by 09 00 00, the word is 0x05000000 with zeros and
    // 0x05090000 with the file's padding. Where the file ends at the table, both forms are equal.
    std::uint32_t word = 0;
    for (std::uint64_t i = 0; i < 4; ++i) {
        const std::uint64_t at = from + i;
        const bool inside = at < table_end || (file_padding && at < file.size());
        word = word << 8 | (inside ? file[at] : 0u);
    }
    return word;
}

}  // namespace

bool checksum_is_judged(const TableRecord& record) {
    switch (record.tag) {
        case sfnt_tag("head"):
        case sfnt_tag("name"):
        case sfnt_tag("OS/2"):
        case sfnt_tag("post"):
        case sfnt_tag("DSIG"):
            return false;
        default:
            return record.checksum != 0;
    }
}

std::string tag_text(std::uint32_t value) {
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        // Where char is signed, bytes from 0x80 up turn negative and fail the lower bound; where
        // it is unsigned they fail the upper one.
        const auto c = static_cast<char>(value >> (24 - 8 * i) & 0xFF);
        if (c >= 0x20 && c <= 0x7E) text[i] = c;
    }
    return text;
}

TableChecksums::TableChecksums(std::span<const std::uint8_t> file, std::span<const TableRecord> records)
    : file_(file) {
    // Sound fonts' tables barely overlap; a crafted directory's ranges beyond this much summing are not
    // judged.
    const std::uint64_t budget = 2 * std::uint64_t{file.size()} + (64 << 10);
    std::uint64_t summed = 0;
    std::unordered_map<std::uint64_t, std::size_t> by_range;
    for (const auto& record : records) {
        if (!checksum_is_judged(record)) continue;
        // Records with the same offset and length share one sum, and a repeated range costs
        // nothing against the budget.
        const std::uint64_t key = std::uint64_t{record.offset} << 32 | record.length;
        auto found = by_range.find(key);
        if (found == by_range.end()) {
            // Skips only this record: a later, shorter range may still fit.
            if (summed + record.length > budget) continue;
            summed += record.length;
            Sum sum;
            sum.offset = sum.next = record.offset;
            sum.length = record.length;
            sum.words_end = record.offset + (record.length & ~std::uint64_t{3});
            found = by_range.emplace(key, sums_.size()).first;
            sums_.push_back(sum);
        }
        judged_.push_back({record.tag, record.checksum, found->second});
    }
    // Summed in order of offset, so that each step looks only at the ranges it reaches.
    std::vector<std::size_t> order(sums_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sums_[a].offset < sums_[b].offset; });
    std::vector<Sum> sorted;
    std::vector<std::size_t> place(sums_.size());
    // place maps an old index to its sorted one. Offsets 300, 100, 200 give order 1, 2, 0 and
    // place 2, 0, 1, so a judged record that pointed at sum 0 now points at sum 2.
    for (std::size_t i = 0; i < order.size(); ++i) {
        place[order[i]] = i;
        sorted.push_back(sums_[order[i]]);
    }
    sums_ = std::move(sorted);
    for (auto& j : judged_) j.sum = place[j.sum];
}

// An end no greater than an earlier one adds nothing, and one past the file is capped by
// words_end. The ranges themselves must lie inside the file, as the words are read through a raw
// pointer.
void TableChecksums::advance_to(std::size_t end) {
    while (next_started_ < sums_.size() && sums_[next_started_].offset < end)
        open_.push_back(next_started_++);
    for (std::size_t i = 0; i < open_.size();) {
        Sum& s = sums_[open_[i]];
        if (s.next < end) {
            // Whole words up to end; a word that runs over end is taken now, its bytes are in memory.
            const std::uint64_t last = std::min<std::uint64_t>(s.words_end, end + 3);
            // Rounds up to count each word that starts before end: with next at 1 and end at 8,
            // last is 11 and the words at 1 and 5 are taken, leaving next at 9.
            const std::uint64_t words = last > s.next ? (last - s.next) / 4 : 0;
            s.sum = add_words(s.sum, file_.data() + s.next, words);
            s.next += 4 * words;
        }
        if (s.next >= s.words_end) {
            // The last entry takes the finished one's place, so i stays put to visit it too. The
            // order of open_ does not matter, since the sums are independent.
            open_[i] = open_.back();
            open_.pop_back();
        } else {
            ++i;
        }
    }
}

std::optional<std::uint32_t> TableChecksums::first_mismatch() {
    advance_to(file_.size());
    // Walks the records in directory order, not offset order, which decides the table that is
    // named when several fail.
    for (const auto& j : judged_) {
        const Sum& s = sums_[j.sum];
        const std::uint64_t table_end = s.offset + s.length;
        std::uint32_t zero_padded = s.sum, file_padded = s.sum;
        if (s.words_end < table_end) {
            zero_padded += last_word(file_, s.words_end, table_end, false);
            file_padded += last_word(file_, s.words_end, table_end, true);
        }
        if (j.checksum != zero_padded && j.checksum != file_padded) return j.tag;
    }
    return std::nullopt;
}

std::string digest_and_sum(std::span<const std::uint8_t> file, TableChecksums& sums,
                           std::size_t chunk_bytes) {
    Sha256 digest;
    for (std::size_t at = 0; at < file.size(); at += chunk_bytes) {
        // Taking the minimum of what is left keeps the last chunk inside the file: 70,000 bytes in
        // chunks of 32,768 end at 32,768, 65,536 and 70,000. chunk_bytes must be above 0 for the
        // loop to move on.
        const std::size_t end = at + std::min(file.size() - at, chunk_bytes);
        digest.update(file.subspan(at, end - at));
        sums.advance_to(end);
    }
    return digest.hex();
}

}  // namespace kernwell

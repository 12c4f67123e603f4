#pragma once
// Seeded damage to real font files, as disks and transfers do it, and what an inspection must then say.
// Shared by the scanner's tests and the benchmark's detection rates.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kernwell::testing {

using FontBytes = std::vector<std::uint8_t>;

enum class Damage {
    Cut,          // the file cut short at a random point before the end of its last table
    ZeroedBlock,  // one 4 KiB block of the file (at a multiple of 4 KiB) zeroed, as a lost disk block
    BitFlips      // 8 bits flipped at random places, as bit rot
};

inline constexpr Damage every_damage[] = {Damage::Cut, Damage::ZeroedBlock, Damage::BitFlips};

inline std::string_view damage_name(Damage damage) {
    switch (damage) {
        case Damage::Cut:
            return "cut";
        case Damage::ZeroedBlock:
            return "zeroed 4 KiB block";
        case Damage::BitFlips:
            return "8 bit flips";
    }
    return "";
}

// A table directory entry as this file's own small reader sees it, apart from the scanner's reader.
struct ListedTable {
    std::string tag;
    std::uint32_t checksum, offset, length;
};

// The byte ranges of the collection header and of every face's directory, and every face's tables.
struct FontLayout {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> directories;  // [begin, end)
    std::vector<ListedTable> tables;
    std::uint64_t content_end = 0;  // the end of the table that ends last
};

inline std::uint32_t read_be(const FontBytes& b, std::uint64_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | (at + i < b.size() ? b[at + i] : 0u);
    return v;
}

// The layout of an intact font (plain sfnt or "ttcf" collection).
inline FontLayout layout_of(const FontBytes& font) {
    FontLayout layout;
    std::vector<std::uint64_t> faces{0};
    if (read_be(font, 0, 4) == 0x74746366) {
        const std::uint32_t count = read_be(font, 8, 4);
        faces.clear();
        for (std::uint32_t i = 0; i < count; ++i) faces.push_back(read_be(font, 12 + 4ull * i, 4));
        layout.directories.emplace_back(0, 12 + 4ull * count);
    }
    for (const auto face : faces) {
        const std::uint32_t count = read_be(font, face + 4, 2);
        layout.directories.emplace_back(face, face + 12 + 16ull * count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t at = face + 12 + 16ull * i;
            ListedTable t{std::string(font.begin() + at, font.begin() + at + 4), read_be(font, at + 4, 4),
                          read_be(font, at + 8, 4), read_be(font, at + 12, 4)};
            layout.content_end =
                std::max<std::uint64_t>(layout.content_end, std::uint64_t{t.offset} + t.length);
            layout.tables.push_back(std::move(t));
        }
    }
    return layout;
}

// The tables whose checksums the inspection holds them to.
inline bool is_judged(const ListedTable& t) {
    static const std::set<std::string> unjudged{"head", "name", "OS/2", "post", "DSIG"};
    return t.checksum != 0 && !unjudged.contains(t.tag);
}

// The font damaged by kind; the same seed gives the same damage.
inline FontBytes damaged(const FontBytes& font, Damage kind, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    FontBytes out = font;
    switch (kind) {
        case Damage::Cut: {
            const std::uint64_t end = std::min<std::uint64_t>(layout_of(font).content_end, font.size());
            out.resize(std::uniform_int_distribution<std::uint64_t>(0, end - 1)(random));
            break;
        }
        case Damage::ZeroedBlock: {
            constexpr std::uint64_t block = 4096;
            const std::uint64_t blocks = (font.size() + block - 1) / block;
            const std::uint64_t at =
                block * std::uniform_int_distribution<std::uint64_t>(0, blocks - 1)(random);
            std::fill(out.begin() + at, out.begin() + std::min<std::uint64_t>(at + block, out.size()), 0);
            break;
        }
        case Damage::BitFlips: {
            std::uniform_int_distribution<std::uint64_t> byte(0, font.size() - 1);
            for (int i = 0; i < 8; ++i) out[byte(random)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            break;
        }
    }
    return out;
}

// What the inspection of a damaged copy must say, judged from the intact font's layout.
struct Expected {
    bool must_be_corrupted = false;
    bool directory_hit = false;        // a directory changed: the font may read any way
    std::set<std::string> reasons;     // when must_be_corrupted: the reasons that are right
    std::set<std::string> judged_hit;  // the judged tables whose bytes changed
};

inline std::string damaged_reason(std::string_view tag) {
    return "Damaged font data: the " + std::string(tag) + " table does not match its checksum";
}

inline Expected expected_of(const FontBytes& intact, const FontBytes& copy) {
    Expected e;
    if (copy.size() < intact.size()) {
        e.must_be_corrupted = true;
        e.reasons = {copy.size() < 12 ? "Empty or truncated font file (< 12 bytes)"
                                      : "Corrupted font tables: MalformedFont"};
        return e;
    }
    const FontLayout layout = layout_of(intact);
    const auto changed = [&](std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t i = begin; i < end && i < intact.size(); ++i)
            if (intact[i] != copy[i]) return true;
        return false;
    };
    for (const auto& [begin, end] : layout.directories) e.directory_hit |= changed(begin, end);
    std::set<std::string> hit;
    for (const auto& t : layout.tables) {
        if (!changed(t.offset, std::uint64_t{t.offset} + t.length)) continue;
        hit.insert(t.tag);
        if (is_judged(t)) e.judged_hit.insert(t.tag);
    }
    if (e.directory_hit || e.judged_hit.empty()) return e;
    e.must_be_corrupted = true;
    for (const auto& tag : e.judged_hit) e.reasons.insert(damaged_reason(tag));
    // The product's own checks come first: a changed head, maxp or cmap may fail them.
    if (hit.contains("head")) e.reasons.insert("Corrupted font tables: NoHeadTable");
    if (hit.contains("maxp")) e.reasons.insert("Corrupted font tables: NoMaxpTable");
    if (hit.contains("cmap")) e.reasons.insert("Missing character map (cmap) table");
    return e;
}

}  // namespace kernwell::testing

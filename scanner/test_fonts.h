/*
 * Assembles font files in memory from big-endian writers, where the put functions append and the
 * set functions overwrite bytes that already exist. The table builders each return one table's
 * bytes, sfnt places them behind a directory, and collection makes the header that goes in front
 * of the faces. sfnt leaves the checksums at 0, so a test that wants them passes the finished file
 * through with_checksums. TempDir then puts the bytes on disk for code that takes a path.
 */
#pragma once

// Small sfnt files built byte by byte for the scanner's tests.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kernwell::test_fonts {

using Bytes = std::vector<std::uint8_t>;

// Writes only the low 16 bits: 0x12345 would become 23 45.
inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}

inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}

inline void put_tag(Bytes& b, std::string_view tag) {
    // Short tags are filled with spaces, as sfnt tags require, so "CFF" is stored as "CFF ";
    // anything after four characters is dropped.
    for (std::size_t i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(i < tag.size() ? tag[i] : ' '));
}

// Both bytes must already exist, since indexing does not grow the vector.
inline void set16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

inline void set32(Bytes& b, std::size_t at, std::uint32_t v) {
    set16(b, at, v >> 16);
    set16(b, at + 2, v & 0xFFFF);
}

inline Bytes head_table(std::uint32_t units_per_em = 1000, std::uint32_t loca_format = 0) {
    // The 54 bytes follow the OpenType layout: the magic number is at 12, unitsPerEm at 18 and
    // indexToLocFormat at 50. The remaining fields stay 0, checkSumAdjustment at 8 among them.
    Bytes b(54, 0);
    set32(b, 0, 0x00010000);
    set32(b, 12, 0x5F0F3CF5);
    set16(b, 18, units_per_em);
    set16(b, 50, loca_format);
    return b;
}

inline Bytes hhea_table() {
    // Everything after the version is 0, including the number of horizontal metrics at 34.
    Bytes b(36, 0);
    set32(b, 0, 0x00010000);
    return b;
}

inline Bytes maxp_table(std::uint32_t version = 0x00005000, std::uint32_t glyphs = 100) {
    Bytes b;
    put32(b, version);
    put16(b, glyphs);
    // Version 0.5 ends after the glyph count, at 6 bytes; version 1.0 has further limits that
    // bring it to 32, left at 0 here.
    if (version == 0x00010000) b.resize(32, 0);
    return b;
}

inline Bytes utf16be(std::u16string_view text) {
    Bytes b;
    // Characters beyond 0xFFFF are already surrogate pairs in the input, so each unit is simply
    // two bytes: "Arial" takes 10.
    for (const char16_t c : text) put16(b, c);
    return b;
}

// The defaults describe a Windows, Unicode BMP, US English family name. text holds the encoded
// bytes, so its size is the length that goes into the table.
struct NameRecord {
    std::uint16_t platform = 3, encoding = 1, language = 0x0409, name_id = 1;
    Bytes text;
};

inline NameRecord name(std::uint16_t name_id, std::u16string_view text, std::uint16_t language = 0x0409,
                       std::uint16_t platform = 3, std::uint16_t encoding = 1) {
    // The text becomes UTF-16BE whatever the platform and encoding say.
    return {platform, encoding, language, name_id, utf16be(text)};
}

inline Bytes name_table(const std::vector<NameRecord>& records) {
    Bytes b, storage;
    put16(b, 0);
    put16(b, static_cast<std::uint32_t>(records.size()));
    // The strings start after the 6-byte header and the 12-byte records, at 30 for two records.
    // Each record's offset counts from there: "Arial" is at 0 and a second string at 10.
    put16(b, static_cast<std::uint32_t>(6 + 12 * records.size()));
    for (const auto& r : records) {
        put16(b, r.platform);
        put16(b, r.encoding);
        put16(b, r.language);
        put16(b, r.name_id);
        put16(b, static_cast<std::uint32_t>(r.text.size()));
        put16(b, static_cast<std::uint32_t>(storage.size()));
        storage.insert(storage.end(), r.text.begin(), r.text.end());
    }
    b.insert(b.end(), storage.begin(), storage.end());
    return b;
}

using CharGlyphs = std::map<char32_t, std::uint16_t>;

inline Bytes cmap_format0(const CharGlyphs& map) {
    Bytes b;
    put16(b, 0);
    put16(b, 262);
    put16(b, 0);
    Bytes glyphs(256, 0);
    // Format 0 covers character codes 0 to 255, and at() throws for a larger one. Glyphs keep only
    // their low 8 bits.
    for (const auto& [c, g] : map) glyphs.at(c) = static_cast<std::uint8_t>(g);
    b.insert(b.end(), glyphs.begin(), glyphs.end());
    return b;
}

// One segment per character through glyphIdArray, each with idDelta `delta`, plus the closing 0xFFFF segment.
inline Bytes cmap_format4(const CharGlyphs& map, std::uint16_t delta = 0) {
    // Characters must lie below 0xFFFF, since the codes are 16 bits wide and 0xFFFF is the closing
    // segment's.
    const std::size_t segments = map.size() + 1;
    Bytes b;
    put16(b, 4);
    put16(b, 0);
    put16(b, 0);
    put16(b, static_cast<std::uint32_t>(2 * segments));
    put16(b, 0);
    put16(b, 0);
    put16(b, 0);
    // End codes come first, then a reserved 0, then the start codes. Both lists are the same
    // because a segment holds one character, and the map's ascending order gives the sorted
    // segments the format needs.
    for (const auto& [c, g] : map) put16(b, c);
    put16(b, 0xFFFF);
    put16(b, 0);
    for (const auto& [c, g] : map) put16(b, c);
    put16(b, 0xFFFF);
    // The closing segment's delta of 1 takes 0xFFFF to 0 modulo 65,536, the missing glyph. In the
    // other segments delta is added to a nonzero glyph read from the array, so a character ends up
    // at g + delta.
    for (std::size_t i = 0; i < segments; ++i) put16(b, i + 1 == segments ? 1 : delta);
    // From idRangeOffset[i] to glyphIdArray[i] is the rest of the idRangeOffset array plus i entries.
    for (std::size_t i = 0; i + 1 < segments; ++i) put16(b, static_cast<std::uint32_t>(2 * segments));
    // With three characters there are four segments and each offset is 8: entry 1 is at byte 2 of
    // the array, and 2 + 8 = 10 is the second glyph after the array's 8 bytes.
    put16(b, 0);
    for (const auto& [c, g] : map) put16(b, g);
    // The length can be filled in only now that the whole subtable is written.
    set16(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// glyphs[i] belongs to character first + i, so a gap in the range needs an explicit 0.
inline Bytes cmap_format6(std::uint16_t first, const std::vector<std::uint16_t>& glyphs) {
    Bytes b;
    put16(b, 6);
    put16(b, static_cast<std::uint32_t>(10 + 2 * glyphs.size()));
    put16(b, 0);
    put16(b, first);
    put16(b, static_cast<std::uint32_t>(glyphs.size()));
    for (const auto g : glyphs) put16(b, g);
    return b;
}

inline Bytes cmap_format10(std::uint32_t first, const std::vector<std::uint16_t>& glyphs) {
    Bytes b;
    put16(b, 10);
    put16(b, 0);
    // Format 10 has a 32-bit length, first character and count, which makes its header 20 bytes
    // against the 10 of format 6.
    put32(b, static_cast<std::uint32_t>(20 + 2 * glyphs.size()));
    put32(b, 0);
    put32(b, first);
    put32(b, static_cast<std::uint32_t>(glyphs.size()));
    for (const auto g : glyphs) put16(b, g);
    return b;
}

// end is inclusive. In format 12, glyph is the start character's and rises by one per character;
// in format 13 the whole group shares it.
struct Group {
    std::uint32_t start, end, glyph;
};

inline Bytes cmap_groups(std::uint16_t format, const std::vector<Group>& groups) {
    Bytes b;
    put16(b, format);
    put16(b, 0);
    put32(b, static_cast<std::uint32_t>(16 + 12 * groups.size()));
    put32(b, 0);
    put32(b, static_cast<std::uint32_t>(groups.size()));
    // Groups go out as given, neither sorted nor checked, so a test can also build overlapping or
    // reversed ones.
    for (const auto& g : groups) {
        put32(b, g.start);
        put32(b, g.end);
        put32(b, g.glyph);
    }
    return b;
}

inline Bytes cmap_format12(const CharGlyphs& map) {
    std::vector<Group> groups;
    // Each character gets a group of its own with start equal to end. Unlike format 4, this keeps
    // code points above 0xFFFF whole.
    for (const auto& [c, g] : map)
        groups.push_back({static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(c), g});
    return cmap_groups(12, groups);
}

struct Subtable {
    std::uint16_t platform, encoding;
    Bytes data;
};

inline Bytes cmap_table(const std::vector<Subtable>& subtables) {
    Bytes b;
    put16(b, 0);
    put16(b, static_cast<std::uint32_t>(subtables.size()));
    // Offsets count from the start of the cmap table. With two subtables the first is at 4 + 16 =
    // 20, and if it is 262 bytes long the second is at 282.
    std::uint32_t offset = static_cast<std::uint32_t>(4 + 8 * subtables.size());
    for (const auto& s : subtables) {
        put16(b, s.platform);
        put16(b, s.encoding);
        put32(b, offset);
        offset += static_cast<std::uint32_t>(s.data.size());
    }
    for (const auto& s : subtables) b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

// Lays out an sfnt (offset table, directory, 4-byte aligned tables) starting at base within a file.
inline Bytes sfnt(const std::vector<std::pair<std::string, Bytes>>& tables, std::uint32_t magic = 0x00010000,
                  std::uint32_t base = 0) {
    Bytes b;
    put32(b, magic);
    put16(b, static_cast<std::uint32_t>(tables.size()));
    put16(b, 0);
    put16(b, 0);
    put16(b, 0);
    // Directory offsets count from the start of the file, so base must be where these bytes will
    // be placed. Two tables at base 16 put the first one at 16 + 12 + 32 = 60.
    std::uint32_t offset = base + static_cast<std::uint32_t>(12 + 16 * tables.size());
    Bytes data;
    for (const auto& [tag, table] : tables) {
        put_tag(b, tag);
        put32(b, 0);
        put32(b, offset + static_cast<std::uint32_t>(data.size()));
        // Records the length without padding; the line below rounds only the data up, from 5 bytes
        // to 8, say.
        put32(b, static_cast<std::uint32_t>(table.size()));
        data.insert(data.end(), table.begin(), table.end());
        data.resize((data.size() + 3) & ~std::size_t{3}, 0);
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline CharGlyphs latin_letters() {
    CharGlyphs map;
    // Glyph 0 is left out because it stands for a missing character. A to Z get 1 to 26 and a to z
    // get 27 to 52, within maxp_table's default of 100.
    std::uint16_t glyph = 1;
    for (char32_t c = 'A'; c <= 'Z'; ++c) map[c] = glyph++;
    for (char32_t c = 'a'; c <= 'z'; ++c) map[c] = glyph++;
    return map;
}

// The required tables, a naming table and a Unicode cmap: a healthy font.
inline std::vector<std::pair<std::string, Bytes>> healthy_tables(const std::vector<NameRecord>& names,
                                                                 const CharGlyphs& map = latin_letters()) {
    return {{"cmap", cmap_table({{3, 1, cmap_format4(map)}})},
            {"head", head_table()},
            {"hhea", hhea_table()},
            {"maxp", maxp_table()},
            {"name", name_table(names)}};
}

// A collection header that declares count faces and lists the given offsets.
inline Bytes collection(std::uint32_t count, const std::vector<std::uint32_t>& offsets) {
    Bytes b;
    put_tag(b, "ttcf");
    put32(b, 0x00010000);
    // count is written as given and need not equal the number of offsets, so a header can declare
    // more faces than it lists.
    put32(b, count);
    for (const auto o : offsets) put32(b, o);
    return b;
}

inline Bytes collection_of(const std::vector<std::pair<std::string, Bytes>>& tables) {
    // One offset makes the header 16 bytes long, so the listed offset and sfnt's base must both be
    // 16.
    Bytes b = collection(1, {16});
    const Bytes face = sfnt(tables, 0x00010000, 16);
    b.insert(b.end(), face.begin(), face.end());
    return b;
}

inline std::uint32_t get32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The sum of a table's big-endian 32-bit words, the last one padded with zeros.
inline std::uint32_t table_sum(const Bytes& b, std::size_t offset, std::size_t length) {
    // Adding each byte at its place within the word gives the same result modulo 2^32 as adding
    // whole words, and bytes missing from the last word count as 0. The place depends on i alone,
    // so the table may start at any offset.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        sum += static_cast<std::uint32_t>(b[offset + i]) << (24 - 8 * (i % 4));
    return sum;
}

// The face's directory (at `face`: 0 for a plain sfnt) with every table's checksum recorded.
inline Bytes with_checksums(Bytes b, std::size_t face = 0) {
    const std::size_t count = b[face + 4] << 8 | b[face + 5];
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = face + 12 + 16 * i;
        // Table offsets count from the start of the file even when face is not 0, so b must be the
        // whole file.
        set32(b, record + 4, table_sum(b, get32(b, record + 8), get32(b, record + 12)));
    }
    return b;
}

// Where the face's record of tag lists its table: {offset, length}.
inline std::pair<std::size_t, std::size_t> table_range(const Bytes& b, std::string_view tag,
                                                       std::size_t face = 0) {
    const std::size_t count = b[face + 4] << 8 | b[face + 5];
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = face + 12 + 16 * i;
        // Compares all four bytes, so a short tag needs its trailing space, as in "odd ".
        if (std::string_view(reinterpret_cast<const char*>(b.data() + record), 4) == tag)
            return {get32(b, record + 8), get32(b, record + 12)};
    }
    throw std::runtime_error("no such table");
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end of scope.
class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, which is why pattern must be a writable
        // string and is read back afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "kernwell-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // With an error code remove_all reports a failure without throwing, which a destructor
        // must not do; the failure is ignored.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the folder while the other object still used it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The stream is closed on return, so the bytes are flushed before the caller opens the path.
    // The path is good only while this TempDir lives.
    std::filesystem::path write(const std::string& name, const Bytes& bytes) const {
        const auto file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

  private:
    std::filesystem::path path_;
};

}  // namespace kernwell::test_fonts

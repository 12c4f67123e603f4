#include "core/text.h"

#include <sys/mman.h>

#include <cstdint>

#include <gtest/gtest.h>

namespace kernwell {
namespace {

TEST(Text, LossyUtf8ReplacesEachInvalidSequence) {
    EXPECT_EQ(lossy_utf8("ok"), "ok");
    EXPECT_EQ(lossy_utf8("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(lossy_utf8("\xC3"), "\xEF\xBF\xBD");                                  // truncated sequence
    EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // encoded surrogate
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
    EXPECT_TRUE(is_valid_utf8("\xC3\xA9"));
}

TEST(Text, FullUnicodeLowerCase) {
    EXPECT_EQ(unicode_lower("Font.TTF"), "font.ttf");
    EXPECT_EQ(unicode_lower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
    EXPECT_EQ(unicode_lower("\xCE\xA3"), "\xCF\x83");                    // Σ
    EXPECT_EQ(unicode_lower("\xC4\xB0"), "i\xCC\x87");                   // İ becomes i + combining dot
    // Appending lower-cases only what is appended.
    std::string joined = "Ab";
    append_unicode_lower(joined, "CD");
    append_unicode_lower(joined, "\xC3\x89");
    EXPECT_EQ(joined, "Abcd\xC3\xA9");
}

// Cuts before a space or digit change nothing, even for a final sigma beside them; a text without such a
// character is cut between characters, never inside one.
TEST(Text, LowerCaseInPiecesEqualsTheWholeWhereCutsEndCaseContexts) {
    struct Case {
        std::string_view text;
        std::size_t piece;
    };
    const Case cases[] = {
        {"\xCE\x91\xCE\xA3 \xCE\x91\xCE\xA3\xCE\x91 \xCE\x91\xCE\xA3", 8},  // ΑΣ ΑΣΑ ΑΣ
        {"\xCE\x91\xCE\xA3'1\xCE\xA3\xCE\x91", 5},                          // ΑΣ'1ΣΑ
        {"\xC3\x89\xC3\x89\xC3\x89\xC3\x89 x \xC4\xB0", 4},                 // ÉÉÉÉ x İ
        {"A\xFF\xC3\x89\xE2\x82 \xC3\x89", 4},                              // invalid bytes among letters
    };
    for (const auto& c : cases)
        EXPECT_EQ(detail::unicode_lower_in_pieces(c.text, c.piece), unicode_lower(c.text)) << c.text;
    EXPECT_EQ(detail::unicode_lower_in_pieces("\xC3\x89\xC3\x89\xC3\x89", 5), "\xC3\xA9\xC3\xA9\xC3\xA9");
}

// `size` bytes of which only the last page has memory behind it: untouched pages of a private anonymous
// mapping all read the kernel's one zero page.
class SparseBytes {
  public:
    explicit SparseBytes(std::size_t size) : size_(size) {
        data_ =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // Where the kernel allows it, reads map its huge zero page: 2 MiB per fault instead of 4 KiB.
        if (data_ != MAP_FAILED) ::madvise(data_, size, MADV_HUGEPAGE);
    }
    ~SparseBytes() {
        if (data_ != MAP_FAILED) ::munmap(data_, size_);
    }
    bool mapped() const { return data_ != MAP_FAILED; }
    char& back() { return static_cast<char*>(data_)[size_ - 1]; }
    std::string_view view() const { return {static_cast<const char*>(data_), size_}; }

  private:
    std::size_t size_;
    void* data_;
};

TEST(Text, ATextAbove4GiBIsReadToItsEnd) {
    const std::size_t size = (std::size_t{1} << 32) + 2;  // a 32-bit count of it would be 2
    SparseBytes bytes(size);
    ASSERT_TRUE(bytes.mapped()) << "cannot map " << size << " bytes";
    bytes.back() = '\xFF';
    EXPECT_FALSE(is_valid_utf8(bytes.view()));
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_white_space("  a b \t\n"), "a b");
    EXPECT_EQ(trim_white_space("\xE3\x80\x80x\xC2\xA0"), "x");      // ideographic space, no-break space
    EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is not White_Space
    std::string room;
    const std::string_view plain = "plain";
    EXPECT_EQ(trim_white_space_into(plain, room).data(), plain.data()) << "no copy";
    EXPECT_EQ(trim_white_space_into("\xC2\xA0x ", room), "x");
    EXPECT_TRUE(is_blank(" \t "));
    EXPECT_FALSE(is_blank(" x "));
}

}  // namespace
}  // namespace kernwell

#include "core/text.h"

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
}

TEST(Text, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_white_space("  a b \t\n"), "a b");
    EXPECT_EQ(trim_white_space("\xE3\x80\x80x\xC2\xA0"), "x");      // ideographic space, no-break space
    EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is not White_Space
    EXPECT_TRUE(is_blank(" \t "));
    EXPECT_FALSE(is_blank(" x "));
}

}  // namespace
}  // namespace kernwell

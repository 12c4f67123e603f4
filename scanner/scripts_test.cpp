/*
 * Builds small character map tables in memory and checks what detection derives from them. The
 * parameterized suite passes each row's characters through detect, then compares the script list
 * and the language chosen from it. The separate tests cover glyph 0, a symbol encoding and the
 * candidate list, which the rows do not compare.
 */
#include "scanner/scripts.h"

#include <gtest/gtest.h>

#include "scanner/test_fonts.h"

namespace kernwell {
namespace {

using namespace test_fonts;

// These strings repeat the samples in scripts.cpp in the same order, since the threshold cases
// take prefixes: the first 15 of latin are A to O, and the 16th, a, reaches the threshold.
const std::u32string latin = U"ABCDEFGHIJKLMNOabcdefghijklmno";
const std::u32string cyrillic = U"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЭЮЯ";
const std::u32string greek = U"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ";
const std::u32string hebrew = U"אבגדהוזחטיכלמנסעפצקרשת";
const std::u32string kana = U"あいうえおかきくけこさしすせそアイウエオカキクケコ";
const std::u32string han = U"的一是不了人我在有他这为之大来以个中上们";
const std::u32string hangul = U"가나다라마바사아자차카타파하한글민족";
const std::u32string arabic = U"ابتثجحخدذرزسشصضطظعغفقكلمنهوي";
const std::u32string devanagari = U"अआइईउऊएऐओऔकखगघचछजझटठडढतथदधनपफबभमयरलवशषसह";
const std::u32string thai = U"กขคฆงจฉชซฌญฎฏฐฑฒณดตถทธนบปผฝพฟภมยรลวศษสห";

struct Coverage {
    // Becomes the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    std::string name;
    std::u32string covered;
    // Listed in report order, since the vectors are compared element by element.
    std::vector<std::string> scripts;
    std::string language;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const Coverage& c, std::ostream* os) { *os << c.name; }

ScriptDetection detect(const std::u32string& covered, std::uint16_t glyph = 1) {
    CharGlyphs map;
    for (const char32_t c : covered) map[c] = glyph;
    // SfntCursor does not own its bytes, so the table is stored before a cursor views it; being
    // static, the store outlasts the call.
    static std::vector<Bytes> keep;
    keep.push_back(cmap_table({{3, 10, cmap_format12(map)}}));
    return detect_scripts(CharacterMap::open(SfntCursor(keep.back())).value());
}

class ScriptCoverage : public testing::TestWithParam<Coverage> {};

TEST_P(ScriptCoverage, DetectsScriptsAndChoosesTheLanguage) {
    const auto detection = detect(GetParam().covered);
    EXPECT_EQ(detection.scripts, GetParam().scripts);
    EXPECT_EQ(choose_primary_language(detection), GetParam().language);
}

// The prefix rows pin the thresholds: 18 Arabic characters count, 17 do not. Latin is listed last
// and decides the language only when it is the sole script.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptCoverage,
    testing::Values(
        Coverage{"Nothing", U"", {"Symbols"}, "Symbols"}, Coverage{"LatinOnly", latin, {"Latin"}, "Latin"},
        Coverage{"FifteenLatin", latin.substr(0, 15), {"Symbols"}, "Symbols"},
        Coverage{"SixteenLatin", latin.substr(0, 16), {"Latin"}, "Latin"},
        Coverage{"LatinCyrillic", latin + cyrillic, {"Cyrillic", "Latin"}, "Cyrillic"},
        Coverage{
            "LatinCyrillicGreek", latin + cyrillic + greek, {"Cyrillic", "Greek", "Latin"}, "European_Multi"},
        Coverage{"LatinGreekHebrew", latin + greek + hebrew, {"Greek", "Hebrew", "Latin"}, "Multi-Script"},
        // Of two candidates only Cyrillic first and Greek second make "European_Multi", not either alone.
        Coverage{"CyrillicHebrew", cyrillic + hebrew, {"Cyrillic", "Hebrew"}, "Multi-Script"},
        Coverage{"ArabicGreek", arabic + greek, {"Arabic", "Greek"}, "Multi-Script"},
        Coverage{"Japanese", kana + han + latin, {"Japanese", "Chinese", "Latin"}, "Japanese"},
        Coverage{"HanAndHangul", han + hangul, {"Chinese", "Korean"}, "Multi-Script"},
        Coverage{"HanOnly", han, {"Chinese"}, "Chinese"},
        Coverage{"Everything",
                 latin + arabic + hebrew + cyrillic + greek + kana + han + hangul + devanagari + thai,
                 {"Arabic", "Japanese", "Chinese", "Korean", "Cyrillic", "Greek", "Hebrew", "Devanagari",
                  "Thai", "Latin"},
                 "Multi-Script"},
        Coverage{"ThresholdsExactly",
                 arabic.substr(0, 18) + hebrew.substr(0, 14) + cyrillic.substr(0, 18) + greek.substr(0, 14),
                 {"Arabic", "Cyrillic", "Greek", "Hebrew"},
                 "Multi-Script"},
        Coverage{"OneShortOfEachThreshold",
                 arabic.substr(0, 17) + hebrew.substr(0, 13) + cyrillic.substr(0, 17) + greek.substr(0, 13) +
                     kana.substr(0, 13) + han.substr(0, 11) + hangul.substr(0, 9) + devanagari.substr(0, 15) +
                     thai.substr(0, 15),
                 {"Symbols"},
                 "Symbols"},
        Coverage{"CyrillicGreekWithoutLatin", cyrillic + greek, {"Cyrillic", "Greek"}, "European_Multi"},
        Coverage{"ThaiAndLatin", thai + latin, {"Thai", "Latin"}, "Thai"}),
    [](const auto& info) { return info.param.name; });

// The characters are in the map, but glyph 0 is the missing glyph, so no script's count rises
// above zero.
TEST(Scripts, EverySampleCharacterMappedToGlyphZeroCoversNothing) {
    const auto detection = detect(latin + cyrillic + han, 0);
    EXPECT_EQ(detection.scripts, std::vector<std::string>{"Symbols"});
    EXPECT_EQ(choose_primary_language(detection), "Symbols");
}

// Glyph 3 is nonzero for the whole Latin sample, so the result comes from the Windows symbol
// encoding, platform 3 with encoding 0, and not from missing glyphs.
TEST(Scripts, ASymbolEncodedMapCoversNothing) {
    CharGlyphs map;
    for (const char32_t c : latin) map[c] = 3;
    const Bytes table = cmap_table({{3, 0, cmap_format4(map)}});
    const auto detection = detect_scripts(CharacterMap::open(SfntCursor(table)).value());
    EXPECT_EQ(detection.scripts, std::vector<std::string>{"Symbols"});
    EXPECT_EQ(choose_primary_language(detection), "Symbols");
}

// Compares the candidates directly because the language would be Multi-Script in both cases, even
// if Chinese stayed beside Japanese.
TEST(Scripts, ChineseCompetesOnlyWithoutJapanese) {
    EXPECT_EQ(detect(kana + han + cyrillic).candidates,
              (std::vector<std::string_view>{"Japanese", "Cyrillic"}));
    EXPECT_EQ(detect(han + cyrillic).candidates, (std::vector<std::string_view>{"Chinese", "Cyrillic"}));
}

}  // namespace
}  // namespace kernwell

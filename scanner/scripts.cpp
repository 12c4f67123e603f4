/*
 * Turns a font's character map into script labels and one language label. Each script's sample is
 * looked up in the map, then the hits are read back in report order to fill the script list and
 * the candidates for primary language. The language choice reads that result alone, not the map,
 * and relies on the order in which the candidates were pushed.
 */
#include "scanner/scripts.h"

#include <array>
#include <utility>

namespace kernwell {

namespace {

struct Sample {
    std::string_view label;
    std::u32string_view characters;
    // Hits needed among the characters; a value above their count would make the script
    // undetectable. Latin needs 16 of 30.
    std::size_t threshold;
};

// Probing order.
constexpr std::array<Sample, 10> samples{{
    {"Latin", U"ABCDEFGHIJKLMNOabcdefghijklmno", 16},
    {"Arabic", U"ابتثجحخدذرزسشصضطظعغفقكلمنهوي", 18},
    {"Hebrew", U"אבגדהוזחטיכלמנסעפצקרשת", 14},
    {"Cyrillic", U"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЭЮЯ", 18},
    {"Greek", U"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ", 14},
    {"Japanese", U"あいうえおかきくけこさしすせそアイウエオカキクケコ", 14},
    {"Chinese", U"的一是不了人我在有他这为之大来以个中上们", 12},
    {"Korean", U"가나다라마바사아자차카타파하한글민족", 10},
    {"Devanagari", U"अआइईउऊएऐओऔकखगघचछजझटठडढतथदधनपफबभमयरलवशषसह", 16},
    {"Thai", U"กขคฆงจฉชซฌญฎฏฐฑฒณดตถทธนบปผฝพฟภมยรลวศษสห", 16},
}};

// Report order of the detected labels.
constexpr std::array<std::string_view, 10> report_order{
    "Arabic", "Japanese", "Chinese", "Korean", "Cyrillic", "Greek", "Hebrew", "Devanagari", "Thai", "Latin"};

constexpr std::pair<char32_t, char32_t> span_of(std::u32string_view characters) {
    char32_t first = characters.front(), last = characters.front();
    for (const char32_t c : characters) {
        first = c < first ? c : first;
        last = c > last ? c : last;
    }
    return {first, last};
}

bool covers(const CharacterMap& map, const Sample& sample) {
    const auto [first, last] = span_of(sample.characters);
    // The span can only rule a script out: Latin's runs from A to o and takes in P to Z, which the
    // sample lacks, so the count below still decides.
    if (!map.may_map_any(first, last)) return false;
    std::size_t covered = 0;
    for (const char32_t c : sample.characters) {
        if (map.glyph_for(c) != 0 && ++covered >= sample.threshold) return true;
    }
    return false;
}

}  // namespace

ScriptDetection detect_scripts(const CharacterMap& character_map) {
    std::array<bool, samples.size()> detected{};
    for (std::size_t i = 0; i < samples.size(); ++i) detected[i] = covers(character_map, samples[i]);
    const auto has = [&](std::string_view label) {
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (samples[i].label == label) return detected[i];
        return false;
    };
    ScriptDetection result;
    for (const auto label : report_order) {
        if (!has(label)) continue;
        result.scripts.emplace_back(label);
        // Latin never competes, so Cyrillic with Latin leaves one candidate, and Chinese gives way
        // when Japanese is detected too.
        if (label == "Latin" || (label == "Chinese" && has("Japanese"))) continue;
        result.candidates.push_back(label);
    }
    if (result.scripts.empty()) result.scripts.emplace_back("Symbols");
    return result;
}

std::string choose_primary_language(const ScriptDetection& detection) {
    // Tested first because a symbols-only result also has no candidates and would otherwise come
    // out as Latin.
    if (detection.scripts.size() == 1 && detection.scripts.front() == "Symbols") return "Symbols";
    switch (detection.candidates.size()) {
        case 0:
            return "Latin";
        case 1:
            return std::string(detection.candidates.front());
        case 2:
            // One arrangement is enough because report_order puts Cyrillic before Greek; swapping
            // them there would break this match.
            if (detection.candidates[0] == "Cyrillic" && detection.candidates[1] == "Greek")
                return "European_Multi";
            return "Multi-Script";
        default:
            return "Multi-Script";
    }
}

}  // namespace kernwell

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scanner/cmap.h"

namespace kernwell {

// The scripts a face can display, in report order, and the labels that compete for its primary language.
struct ScriptDetection {
    std::vector<std::string> scripts;  // never empty: ["Symbols"] when nothing is covered
    std::vector<std::string_view> candidates;
};

// Probes the character map with each script's sample until the script's threshold is reached.
ScriptDetection detect_scripts(const CharacterMap& character_map);

// One label from the detection: a candidate's, "Latin", "Symbols", "European_Multi" or "Multi-Script".
std::string choose_primary_language(const ScriptDetection& detection);

}  // namespace kernwell

#pragma once

#include <string_view>

// The request words that switch an operation's behaviour, matched in any mix of ASCII letter case.
namespace kernwell {

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_word);

inline bool is_move_mode(std::string_view mode) { return equals_ignoring_ascii_case(mode, "move"); }
inline bool is_removal(std::string_view action) { return equals_ignoring_ascii_case(action, "remove"); }

}  // namespace kernwell

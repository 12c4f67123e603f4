#pragma once

#include <string>
#include <string_view>

namespace kernwell {

// The family name without trailing style words (weight, width, slope), so that all styles share one name;
// never empty ("Unknown Family" for a blank name).
std::string canonicalize_family(std::string_view family_name);

}  // namespace kernwell

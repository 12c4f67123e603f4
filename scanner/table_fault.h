#pragma once

#include <string>
#include <string_view>

namespace kernwell {

// What a structure check found wrong, and in which table (as the reason names it: "CFF", "OS/2").
struct TableFault {
    std::string_view tag;
    std::string what;
};

}  // namespace kernwell

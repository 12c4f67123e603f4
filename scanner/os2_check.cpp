#include "scanner/os2_check.h"

#include <fmt/core.h>

namespace kernwell {

namespace {

// The fields of the version before this one: a renderer reads a version's own last fields only when they
// are there, and fonts in use label one version more than they hold (Debian's mona font: version 2 in the
// 86 bytes of version 1). Version 0 as Apple first wrote it ends after usLastCharIndex (68 bytes).
std::uint64_t version_length(std::uint16_t version) {
    switch (version) {
        case 0:
            return 68;
        case 1:
            return 78;
        case 2:
        case 3:
        case 4:
            return 86;
        default:
            return 96;
    }
}

}  // namespace

std::optional<TableFault> os2_length_fault(const SfntCursor& os2) {
    const auto version = os2.u16(0);
    if (!version) return TableFault{"OS/2", "it runs past its end"};
    const std::uint64_t needed = version_length(*version);
    if (os2.size() >= needed) return std::nullopt;
    return TableFault{"OS/2",
                      fmt::format("{} bytes, where version {} needs {}", os2.size(), *version, needed)};
}

}  // namespace kernwell

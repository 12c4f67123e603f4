#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "operations/hidden_rules.h"

// Arbitrary bytes as Kernwell's fontconfig file: a list of paths or a refusal, never a crash; the paths that
// were read are written again as the same text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto paths = kernwell::parse_hidden_rules(text);
    if (!paths) return 0;
    for (const auto& path : *paths)
        if (!kernwell::rule_text_for(path)) std::abort();
    if (kernwell::render_hidden_rules(*paths) != text) std::abort();
    return 0;
}

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/records.h"
#include "operations/snapshot_format.h"

namespace {

bool same(const kernwell::RollbackSnapshot& a, const kernwell::RollbackSnapshot& b) {
    if (a.id != b.id || a.action_label != b.action_label || a.created_at != b.created_at ||
        a.destination_dir != b.destination_dir || a.entries.size() != b.entries.size())
        return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const auto &x = a.entries[i], &y = b.entries[i];
        if (x.original_path != y.original_path || x.moved_to_path != y.moved_to_path ||
            x.was_copy != y.was_copy)
            return false;
    }
    return true;
}

}  // namespace

// Arbitrary bytes as a snapshot file's text: a snapshot or a fault that names its line and column, never a
// crash; a snapshot that was read is written in the fixed layout and reads back as the same record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto snapshot = kernwell::parse_snapshot(text);
    if (!snapshot) {
        if (snapshot.error().find(" at line ") == std::string_view::npos) std::abort();
        return 0;
    }
    const auto written = kernwell::snapshot_text(*snapshot);
    if (!written) std::abort();  // every text that was read is UTF-8, so it can be written
    const auto again = kernwell::parse_snapshot(*written);
    if (!again || !same(*again, *snapshot)) std::abort();
    return 0;
}

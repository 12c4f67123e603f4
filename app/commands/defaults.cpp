/*
 * Gathers the folders the program proposes and the newest snapshot into one AppDefaults record.
 * The export, archive and sort folders are only joined onto the documents folder as paths, whether
 * or not they exist.
 */
#include "app/commands/defaults.h"

#include "core/locations.h"
#include "core/text.h"
#include "operations/snapshot_store.h"

namespace kernwell {
namespace {

#ifdef __APPLE__
constexpr const char* kOsName = "macos";
#else
constexpr const char* kOsName = "linux";
#endif

// Only the latest file counts: a damaged one gives none rather than an older snapshot.
std::optional<RollbackSnapshot> latest_snapshot() {
    const auto path = find_latest_snapshot();
    // No snapshot file and an unreadable one both end as nullopt, so a caller cannot tell them
    // apart and collect_defaults has no error to pass on.
    if (!path) return std::nullopt;
    auto snapshot = read_snapshot(*path);
    if (!snapshot) return std::nullopt;
    return std::move(*snapshot);
}

}  // namespace

AppDefaults collect_defaults() {
    const auto documents = documents_dir();
    const auto snapshots = snapshot_dir();
    AppDefaults defaults;
    defaults.export_for_glyphdock = path_text(documents / "Kernwell_Export" / "For_Glyphdock");
    defaults.archive_root = path_text(documents / "Kernwell_Archive");
    defaults.sorted_by_language = path_text(documents / "Kernwell_Sorted_By_Language");
    defaults.sorted_by_family = path_text(documents / "Kernwell_Sorted_By_Family");
    defaults.snapshots_dir = path_text(snapshots);
    defaults.latest_snapshot = latest_snapshot();
    defaults.os_name = kOsName;
    return defaults;
}

}  // namespace kernwell

/*
 * Turns the stored snapshots into the history's JSON array, one item per file, in the order the
 * store returns them.
 */
#include "app/commands/snapshot_list.h"

#include "core/locations.h"
#include "core/text.h"
#include "operations/snapshot_store.h"

namespace kernwell {

Json snapshot_list() {
    Json list = Json::array();
    for (const auto& file : snapshots_newest_first(snapshot_dirs())) {
        // These defaults are what an unreadable snapshot keeps, with the file name's stem as its
        // id; a readable one overwrites all but the null error.
        Json item{{"id", path_text(file.stem())}, {"action_label", nullptr}, {"created_at", nullptr},
                  {"destination_dir", nullptr},   {"file_count", 0},         {"error", nullptr}};
        if (const auto snapshot = read_snapshot(file)) {
            item["id"] = snapshot->id;
            item["action_label"] = snapshot->action_label;
            item["created_at"] = snapshot->created_at;
            item["destination_dir"] = snapshot->destination_dir;
            item["file_count"] = snapshot->entries.size();
        } else {
            item["error"] = snapshot.error().message;
        }
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace kernwell

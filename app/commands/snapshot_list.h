#pragma once

#include "core/json_form.h"

// The window's history: every rollback snapshot in the order undo takes them, from every place the snapshot
// folder can have been; an unreadable one is listed with its error, so the ones behind it stay reachable.
namespace kernwell {

// [{id, action_label, created_at, destination_dir, file_count, error}], newest first; error is null for a
// readable snapshot (and its other fields then come from it), else the read error, with only id set.
Json snapshot_list();

}  // namespace kernwell

#include "core/json_form.h"

namespace kernwell {
namespace {

Json optional_text(const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
}

template <typename T>
Json list(const std::vector<T>& items) {
    Json array = Json::array();
    for (const auto& item : items) array.push_back(to_json(item));
    return array;
}

Json list(const std::vector<std::string>& items) {
    Json array = Json::array();
    for (const auto& item : items) array.push_back(item);
    return array;
}

}  // namespace

Json to_json(const FontRecord& r) {
    Json j = Json::object();
    j["path"] = r.path;
    j["file_name"] = r.file_name;
    j["extension"] = r.extension;
    j["size_bytes"] = r.size_bytes;
    j["modified_epoch"] = r.modified_epoch;
    j["sha256"] = r.sha256;
    j["family_name"] = r.family_name;
    j["canonical_family"] = r.canonical_family;
    j["subfamily_name"] = r.subfamily_name;
    j["postscript_name"] = r.postscript_name;
    j["protected"] = r.is_protected;
    j["protection_reason"] = optional_text(r.protection_reason);
    j["corrupted"] = r.corrupted;
    j["corruption_reason"] = optional_text(r.corruption_reason);
    j["scripts"] = list(r.scripts);
    j["primary_language"] = r.primary_language;
    j["duplicate_group_id"] = optional_text(r.duplicate_group_id);
    j["is_duplicate_extra"] = r.is_duplicate_extra;
    j["duplicate_reason"] = optional_text(r.duplicate_reason);
    return j;
}

Json to_json(const LanguageCount& r) {
    Json j = Json::object();
    j["language"] = r.language;
    j["count"] = r.count;
    j["non_protected_count"] = r.non_protected_count;
    return j;
}

Json to_json(const FamilyCount& r) {
    Json j = Json::object();
    j["family"] = r.family;
    j["count"] = r.count;
    j["non_protected_count"] = r.non_protected_count;
    return j;
}

Json to_json(const DuplicateGroup& r) {
    Json j = Json::object();
    j["group_id"] = r.group_id;
    j["display_name"] = r.display_name;
    j["reason"] = r.reason;
    j["master_path"] = r.master_path;
    j["items"] = list(r.items);
    return j;
}

Json to_json(const ScanReport& r) {
    Json j = Json::object();
    j["scope"] = r.scope;
    j["scanned_dirs"] = list(r.scanned_dirs);
    j["duration_ms"] = r.duration_ms;
    j["total_fonts"] = r.total_fonts;
    j["protected_count"] = r.protected_count;
    j["extractable_count"] = r.extractable_count;
    j["duplicate_groups_count"] = r.duplicate_groups_count;
    j["duplicate_extra_count"] = r.duplicate_extra_count;
    j["corrupted_count"] = r.corrupted_count;
    j["language_breakdown"] = list(r.language_breakdown);
    j["family_breakdown"] = list(r.family_breakdown);
    j["fonts"] = list(r.fonts);
    j["duplicate_groups"] = list(r.duplicate_groups);
    j["corrupted_fonts"] = list(r.corrupted_fonts);
    return j;
}

Json to_json(const OperationResult& r) {
    Json j = Json::object();
    j["success"] = r.success;
    j["action"] = r.action;
    j["processed_count"] = r.processed_count;
    j["skipped_protected_count"] = r.skipped_protected_count;
    j["copied_fallback_count"] = r.copied_fallback_count;
    j["failed_count"] = r.failed_count;
    j["destination_dir"] = r.destination_dir;
    j["snapshot_id"] = optional_text(r.snapshot_id);
    j["notes"] = list(r.notes);
    return j;
}

Json to_json(const RollbackEntry& r) {
    Json j = Json::object();
    j["original_path"] = r.original_path;
    j["moved_to_path"] = r.moved_to_path;
    j["was_copy"] = r.was_copy;
    return j;
}

Json to_json(const RollbackSnapshot& r) {
    Json j = Json::object();
    j["id"] = r.id;
    j["action_label"] = r.action_label;
    j["created_at"] = r.created_at;
    j["destination_dir"] = r.destination_dir;
    j["entries"] = list(r.entries);
    return j;
}

Json to_json(const AppDefaults& r) {
    Json j = Json::object();
    j["export_for_glyphdock"] = r.export_for_glyphdock;
    j["archive_root"] = r.archive_root;
    j["sorted_by_language"] = r.sorted_by_language;
    j["sorted_by_family"] = r.sorted_by_family;
    j["snapshots_dir"] = r.snapshots_dir;
    j["latest_snapshot"] = r.latest_snapshot ? to_json(*r.latest_snapshot) : Json(nullptr);
    j["os_name"] = r.os_name;
    return j;
}

std::string compact_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace kernwell

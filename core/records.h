#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The records that cross the command boundary. Field order is the JSON key order.
namespace kernwell {

struct FontRecord {
    std::string path;
    std::string file_name;
    std::string extension;
    std::uint64_t size_bytes = 0;
    std::uint64_t modified_epoch = 0;
    std::string sha256;
    std::string family_name;
    std::string canonical_family;
    std::string subfamily_name;
    std::string postscript_name;
    bool is_protected = false;  // JSON key "protected"
    std::optional<std::string> protection_reason;
    bool corrupted = false;
    std::optional<std::string> corruption_reason;
    std::vector<std::string> scripts;
    std::string primary_language = "Unknown";
    std::optional<std::string> duplicate_group_id;
    bool is_duplicate_extra = false;
    std::optional<std::string> duplicate_reason;
    // "unusable" or "damaged" for a corrupted record (how bad the fault is), null for a healthy one.
    std::optional<std::string> health_grade;
    // A healthy record of the scan with the same PostScript name, or the same family and subfamily, as this
    // corrupted one: archiving this file leaves that one serving applications. Null when there is none.
    std::optional<std::string> intact_copy;
    // How many names (hard links) the file has on its file system; 0 when unknown.
    std::uint64_t link_count = 0;
    // Another member of its duplicate group that is a name of this same file: the first such name in item
    // order, or for that first name the second. Null when the group holds no other name of it.
    std::optional<std::string> same_file_as;

    // Never encoded: the file's identity, and whether fontconfig skips it (a name, or a folder below the scan
    // root that holds it, beginning with ".").
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool hidden_from_apps = false;
    // Whether applications get the font from fontconfig: "seen", "hidden" (by Kernwell), "rejected" (by
    // another rule of the user's configuration), "dot_name" (a dot-file, or inside a dot-folder below its
    // font folder), "outside" (in no folder fontconfig reads), "unreadable" (fontconfig cannot open it) or
    // "unknown".
    std::string app_visibility = "unknown";

    bool operator==(const FontRecord&) const = default;
};

struct LanguageCount {
    std::string language;
    std::uint64_t count = 0;
    std::uint64_t non_protected_count = 0;
};

struct FamilyCount {
    std::string family;
    std::uint64_t count = 0;
    std::uint64_t non_protected_count = 0;
};

struct DuplicateGroup {
    std::string group_id;
    std::string display_name;
    std::string reason;
    std::string master_path;
    std::vector<FontRecord> items;
    // The member fontconfig gives an application that asks for the group's family and style, or nothing.
    std::optional<std::string> served_path = std::nullopt;
};

// Files in one folder, such as those fontconfig lists but the scan does not inspect.
struct FolderCount {
    std::string folder;
    std::uint64_t count = 0;
};

struct ScanReport {
    std::string scope;
    std::vector<std::string> scanned_dirs;
    std::uint64_t duration_ms = 0;  // whole milliseconds; 64 bits hold any real duration
    std::uint64_t total_fonts = 0;
    std::uint64_t protected_count = 0;
    std::uint64_t extractable_count = 0;
    std::uint64_t duplicate_groups_count = 0;
    std::uint64_t duplicate_extra_count = 0;
    std::uint64_t corrupted_count = 0;
    std::vector<LanguageCount> language_breakdown;
    std::vector<FamilyCount> family_breakdown;
    std::uint64_t hidden_count = 0;  // fonts Kernwell hides from applications
    // Files fontconfig offers applications that the scan does not inspect (Type 1, bitmap formats, fonts
    // reached through a link), and the folders they lie in, most first.
    std::uint64_t fontconfig_only_count = 0;
    std::vector<FolderCount> fontconfig_only_folders;
    std::vector<FontRecord> fonts;
    std::vector<DuplicateGroup> duplicate_groups;
    std::vector<FontRecord> corrupted_fonts;
    // Where each duplicate group's items (one list per group, in item order) and each corrupted record lie in
    // `fonts`, as the scan placed them; never encoded. Empty for a report that did not come from a scan.
    std::vector<std::vector<std::size_t>> duplicate_item_places;
    std::vector<std::size_t> corrupted_places;
};

struct OperationResult {
    bool success = true;
    std::string action;
    std::uint64_t processed_count = 0;
    std::uint64_t skipped_protected_count = 0;
    std::uint64_t copied_fallback_count = 0;
    std::uint64_t failed_count = 0;
    std::string destination_dir;
    std::optional<std::string> snapshot_id;
    std::vector<std::string> notes;
    // Folders whose content the operation or undo changed (for a font-cache refresh); never encoded.
    std::vector<std::string> changed_folders;
};

struct RollbackEntry {
    std::string original_path;
    std::string moved_to_path;
    bool was_copy = false;
};

struct RollbackSnapshot {
    std::string id;
    std::string action_label;
    std::string created_at;
    std::string destination_dir;
    std::vector<RollbackEntry> entries;
};

struct AppDefaults {
    std::string export_for_glyphdock;
    std::string archive_root;
    std::string sorted_by_language;
    std::string sorted_by_family;
    std::string snapshots_dir;
    std::optional<RollbackSnapshot> latest_snapshot;
    std::string os_name;
};

}  // namespace kernwell

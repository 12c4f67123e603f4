#include "core/json_form.h"

#include <charconv>

#include "core/text.h"

namespace kernwell {
namespace {

// One field list per record serves both forms: the tree (to_json) and the one-pass text (encode).
template <typename Out>
void fields(const FontRecord& r, Out& o) {
    o("path", r.path);
    o("file_name", r.file_name);
    o("extension", r.extension);
    o("size_bytes", r.size_bytes);
    o("modified_epoch", r.modified_epoch);
    o("sha256", r.sha256);
    o("family_name", r.family_name);
    o("canonical_family", r.canonical_family);
    o("subfamily_name", r.subfamily_name);
    o("postscript_name", r.postscript_name);
    o("protected", r.is_protected);
    o("protection_reason", r.protection_reason);
    o("corrupted", r.corrupted);
    o("corruption_reason", r.corruption_reason);
    o("scripts", r.scripts);
    o("primary_language", r.primary_language);
    o("duplicate_group_id", r.duplicate_group_id);
    o("is_duplicate_extra", r.is_duplicate_extra);
    o("duplicate_reason", r.duplicate_reason);
}

template <typename Out>
void fields(const LanguageCount& r, Out& o) {
    o("language", r.language);
    o("count", r.count);
    o("non_protected_count", r.non_protected_count);
}

template <typename Out>
void fields(const FamilyCount& r, Out& o) {
    o("family", r.family);
    o("count", r.count);
    o("non_protected_count", r.non_protected_count);
}

template <typename Out>
void fields(const DuplicateGroup& r, Out& o) {
    o("group_id", r.group_id);
    o("display_name", r.display_name);
    o("reason", r.reason);
    o("master_path", r.master_path);
    o("items", r.items);
}

template <typename Out>
void fields(const ScanReport& r, Out& o) {
    o("scope", r.scope);
    o("scanned_dirs", r.scanned_dirs);
    o("duration_ms", r.duration_ms);
    o("total_fonts", r.total_fonts);
    o("protected_count", r.protected_count);
    o("extractable_count", r.extractable_count);
    o("duplicate_groups_count", r.duplicate_groups_count);
    o("duplicate_extra_count", r.duplicate_extra_count);
    o("corrupted_count", r.corrupted_count);
    o("language_breakdown", r.language_breakdown);
    o("family_breakdown", r.family_breakdown);
    o("fonts", r.fonts);
    o("duplicate_groups", r.duplicate_groups);
    o("corrupted_fonts", r.corrupted_fonts);
}

template <typename Out>
void fields(const OperationResult& r, Out& o) {
    o("success", r.success);
    o("action", r.action);
    o("processed_count", r.processed_count);
    o("skipped_protected_count", r.skipped_protected_count);
    o("copied_fallback_count", r.copied_fallback_count);
    o("failed_count", r.failed_count);
    o("destination_dir", r.destination_dir);
    o("snapshot_id", r.snapshot_id);
    o("notes", r.notes);
}

template <typename Out>
void fields(const RollbackEntry& r, Out& o) {
    o("original_path", r.original_path);
    o("moved_to_path", r.moved_to_path);
    o("was_copy", r.was_copy);
}

template <typename Out>
void fields(const RollbackSnapshot& r, Out& o) {
    o("id", r.id);
    o("action_label", r.action_label);
    o("created_at", r.created_at);
    o("destination_dir", r.destination_dir);
    o("entries", r.entries);
}

template <typename Out>
void fields(const AppDefaults& r, Out& o) {
    o("export_for_glyphdock", r.export_for_glyphdock);
    o("archive_root", r.archive_root);
    o("sorted_by_language", r.sorted_by_language);
    o("sorted_by_family", r.sorted_by_family);
    o("snapshots_dir", r.snapshots_dir);
    o("latest_snapshot", r.latest_snapshot);
    o("os_name", r.os_name);
}

struct TreeOut {
    Json& object;

    static Json value(const std::string& v) { return Json(v); }
    static Json value(std::uint64_t v) { return Json(v); }
    static Json value(bool v) { return Json(v); }
    template <typename T>
    static Json value(const std::optional<T>& v) {
        return v ? value(*v) : Json(nullptr);
    }
    template <typename T>
    static Json value(const std::vector<T>& items) {
        Json array = Json::array();
        for (const auto& item : items) array.push_back(value(item));
        return array;
    }
    template <typename Record>
    static Json value(const Record& record) {
        return to_json(record);
    }

    template <typename T>
    void operator()(const char* key, const T& v) {
        object.emplace(key, value(v));
    }
};

// Writes the compact form straight into one growing buffer.
class TextOut {
  public:
    explicit TextOut(std::string& out) : out_(out) {}

    template <typename Record>
    void record(const Record& r) {
        out_ += '{';
        first_ = true;
        fields(r, *this);
        out_ += '}';
        first_ = false;
    }

    template <typename T>
    void operator()(const char* key, const T& v) {
        if (!first_) out_ += ',';
        first_ = false;
        text(key);
        out_ += ':';
        value(v);
    }

    void value(const std::string& v) { text(v); }
    void value(std::uint64_t v) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        out_.append(digits, end);
    }
    void value(bool v) { out_ += v ? "true" : "false"; }
    template <typename T>
    void value(const std::optional<T>& v) {
        if (v) {
            value(*v);
        } else {
            out_ += "null";
        }
    }
    template <typename T>
    void value(const std::vector<T>& items) {
        out_ += '[';
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) out_ += ',';
            value(items[i]);
        }
        out_ += ']';
    }
    template <typename Record>
    void value(const Record& r) {
        record(r);
    }

    // By hand: the escaping rules are short, and nlohmann only escapes values of its own tree.
    void text(std::string_view s) {
        if (!is_valid_utf8(s)) return text_valid(lossy_utf8(s));
        text_valid(s);
    }

  private:
    void text_valid(std::string_view s) {
        static constexpr char hex[] = "0123456789abcdef";
        out_ += '"';
        std::size_t plain = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            out_.append(s.data() + plain, i - plain);
            plain = i + 1;
            switch (c) {
                case '"':
                    out_ += "\\\"";
                    break;
                case '\\':
                    out_ += "\\\\";
                    break;
                case '\b':
                    out_ += "\\b";
                    break;
                case '\f':
                    out_ += "\\f";
                    break;
                case '\n':
                    out_ += "\\n";
                    break;
                case '\r':
                    out_ += "\\r";
                    break;
                case '\t':
                    out_ += "\\t";
                    break;
                default:
                    out_ += "\\u00";
                    out_ += hex[c >> 4];
                    out_ += hex[c & 0xF];
            }
        }
        out_.append(s.data() + plain, s.size() - plain);
        out_ += '"';
    }

    std::string& out_;
    bool first_ = true;
};

template <typename Record>
Json tree(const Record& r) {
    Json object = Json::object();
    TreeOut out{object};
    fields(r, out);
    return object;
}

template <typename Record>
std::string text(const Record& r) {
    std::string out;
    out.reserve(256);
    TextOut(out).record(r);
    return out;
}

}  // namespace

Json to_json(const FontRecord& r) { return tree(r); }
Json to_json(const LanguageCount& r) { return tree(r); }
Json to_json(const FamilyCount& r) { return tree(r); }
Json to_json(const DuplicateGroup& r) { return tree(r); }
Json to_json(const ScanReport& r) { return tree(r); }
Json to_json(const OperationResult& r) { return tree(r); }
Json to_json(const RollbackEntry& r) { return tree(r); }
Json to_json(const RollbackSnapshot& r) { return tree(r); }
Json to_json(const AppDefaults& r) { return tree(r); }

std::string encode(const FontRecord& r) { return text(r); }
std::string encode(const ScanReport& r) {
    std::string out;
    out.reserve(256 + r.fonts.size() * 900);
    TextOut(out).record(r);
    return out;
}
std::string encode(const OperationResult& r) { return text(r); }
std::string encode(const RollbackSnapshot& r) { return text(r); }
std::string encode(const AppDefaults& r) { return text(r); }

std::string compact_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string encode_text(std::string_view text) {
    std::string out;
    TextOut(out).text(text);
    return out;
}

}  // namespace kernwell

#include "core/json_form.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <type_traits>

#include <unicode/utf8.h>

#include "core/text.h"
#include "core/threads.h"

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
    o("health_grade", r.health_grade);
    o("intact_copy", r.intact_copy);
    o("link_count", r.link_count);
    o("same_file_as", r.same_file_as);
    o("app_visibility", r.app_visibility);
}

template <typename Out>
void fields(const FolderCount& r, Out& o) {
    o("folder", r.folder);
    o("count", r.count);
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
    o("served_path", r.served_path);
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
    o("hidden_count", r.hidden_count);
    o("fontconfig_only_count", r.fontconfig_only_count);
    o("fontconfig_only_folders", r.fontconfig_only_folders);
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

using Sink = std::function<void(std::string_view)>;

// Long lists of records are encoded by all cores, a round of chunks at a time, and joined in order.
// A list shorter than one round of the longest chunks is cut into one chunk per thread, but none shorter than
// the shortest.
constexpr std::size_t parallel_items = 1024;
constexpr std::size_t shortest_chunk_items = 128;
constexpr std::size_t longest_chunk_items = 1024;
// With a sink, the text is handed on whenever this much has gathered, so the whole text is never held.
constexpr std::size_t flush_bytes = std::size_t{1} << 20;

// Appends to a text without a call into the string's own code for every piece: the string is kept longer
// than the text, grown in large steps, and the text's length is kept here until the writer is done with it.
class TextBuffer {
  public:
    explicit TextBuffer(std::string& text) : text_(text), used_(text.size()) {}
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer() { text_.resize(used_); }

    TextBuffer& operator+=(char c) {
        if (used_ == text_.size()) grow(1);
        text_[used_++] = c;
        return *this;
    }
    TextBuffer& operator+=(std::string_view piece) {
        append(piece.data(), piece.size());
        return *this;
    }
    void append(const char* data, std::size_t size) {
        if (size > text_.size() - used_) grow(size);
        std::memcpy(text_.data() + used_, data, size);
        used_ += size;
    }
    std::size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    std::string_view view() const { return {text_.data(), used_}; }
    void clear() { used_ = 0; }
    // Back to an earlier length.
    void cut_to(std::size_t length) { used_ = length; }

  private:
    void grow(std::size_t more) {
        const std::size_t size =
            std::max({text_.capacity(), text_.size() * 2, used_ + more, std::size_t{4096}});
#if defined(__cpp_lib_string_resize_and_overwrite)
        // The bytes past the text are written before they are read, so they need no zeros first.
        text_.resize_and_overwrite(size, [](char*, std::size_t length) { return length; });
#else
        text_.resize(size);
#endif
    }

    std::string& text_;
    std::size_t used_;
};

// Writes the compact form straight into one growing buffer, or through it into a sink.
class TextOut {
  public:
    explicit TextOut(std::string& out, const Sink* sink = nullptr, std::size_t threads = 1)
        : out_(out), sink_(sink), threads_(threads) {}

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
        // Keys are plain snake-case names: nothing in them needs escaping.
        out_.append(first_ ? "\"" : ",\"", first_ ? 1 : 2);
        first_ = false;
        out_ += std::string_view(key);
        out_.append("\":", 2);
        value(v);
    }

    void value(const std::string& v) { text(v); }
    void value(std::uint64_t v) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        out_.append(digits, static_cast<std::size_t>(end - digits));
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
        if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string>) {
            if (threads_ > 1 && items.size() >= parallel_items) {
                in_rounds(items);
                out_ += ']';
                return;
            }
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) out_ += ',';
            value(items[i]);
            flush_if_full();
        }
        out_ += ']';
    }
    template <typename Record>
    void value(const Record& r) {
        record(r);
    }

    // The separator between two items of a list that is written item by item.
    void comma() { out_ += ','; }

    void flush() {
        if (sink_ != nullptr && !out_.empty()) (*sink_)(out_.view());
        out_.clear();
    }

    // By hand: the escaping rules are short, and nlohmann only escapes values of its own tree. One pass both
    // escapes and checks the UTF-8; a text that turns out invalid is written again with each invalid sequence
    // replaced.
    void text(std::string_view s) {
        const std::size_t start = out_.size();
        if (text_if_valid(s)) return;
        out_.cut_to(start);
        text_if_valid(lossy_utf8(s));
    }

  private:
    // Eight bytes at once: true when none of them is a control character, '"', '\\' or above 0x7F.
    static bool all_plain(std::uint64_t word) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        const auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
        const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
        return ((word & highs) | below_space | has_zero(word ^ (ones * '"')) |
                has_zero(word ^ (ones * '\\'))) == 0;
    }

    // Appends s quoted and escaped; false, with part of it appended, when s is not valid UTF-8.
    bool text_if_valid(std::string_view s) {
        static constexpr char hex[] = "0123456789abcdef";
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
        const std::size_t length = s.size();
        out_ += '"';
        std::size_t plain = 0;
        std::size_t i = 0;
        while (i < length) {
            if (i + 8 <= length) {
                std::uint64_t word;
                std::memcpy(&word, bytes + i, 8);
                if (all_plain(word)) {
                    i += 8;
                    continue;
                }
            }
            const std::uint8_t c = bytes[i];
            if (c >= 0x80) {
                UChar32 code_point;
                U8_NEXT(bytes, i, length, code_point);
                if (code_point < 0) return false;
                continue;
            }
            if (c >= 0x20 && c != '"' && c != '\\') {
                ++i;
                continue;
            }
            out_.append(s.data() + plain, i - plain);
            plain = ++i;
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
        out_.append(s.data() + plain, length - plain);
        out_ += '"';
        return true;
    }

    void flush_if_full() {
        if (sink_ != nullptr && out_.size() >= flush_bytes) flush();
    }

    // Each item is written exactly as the one-thread loop writes it, comma included, so the joined text
    // is the same byte for byte.
    template <typename T>
    void in_rounds(const std::vector<T>& items) {
        // Room made here, on this thread: grown inside each worker, the pieces would leave their old buffers
        // behind in every worker's own memory pool.
        std::vector<std::string> pieces(threads_);
        const std::size_t chunk_items =
            std::clamp((items.size() + threads_ - 1) / threads_, shortest_chunk_items, longest_chunk_items);
        for (auto& piece : pieces) piece.reserve(chunk_items * 2048);
        const auto encode_chunk = [&items](std::string& piece, std::size_t begin, std::size_t end) {
            piece.clear();
            TextOut out(piece);
            for (std::size_t i = begin; i < end; ++i) {
                if (i > 0) out.comma();
                out.value(items[i]);
            }
        };
        for (std::size_t start = 0; start < items.size(); start += threads_ * chunk_items) {
            std::vector<std::thread> workers;
            std::size_t used = 0;
            for (; used < threads_ && start + used * chunk_items < items.size(); ++used) {
                const std::size_t begin = start + used * chunk_items;
                const std::size_t end = std::min(items.size(), begin + chunk_items);
                try {
                    workers.emplace_back(encode_chunk, std::ref(pieces[used]), begin, end);
                } catch (const std::system_error&) {
                    encode_chunk(pieces[used], begin, end);  // no thread to spare: this one does it
                }
            }
            for (auto& worker : workers) worker.join();
            // With a sink, each piece goes to it as it is, without a copy into the buffer.
            for (std::size_t t = 0; t < used; ++t) {
                if (sink_ == nullptr) {
                    out_ += pieces[t];
                } else {
                    flush();
                    (*sink_)(pieces[t]);
                }
            }
        }
    }

    TextBuffer out_;
    const Sink* sink_;
    std::size_t threads_;
    bool first_ = true;
};

// Room for the whole text, a little more than it needs; pages that are never written cost nothing.
std::size_t estimated_size(const FontRecord& r) {
    std::size_t text = r.path.size() + r.file_name.size() + r.sha256.size() + r.family_name.size() +
                       r.canonical_family.size() + r.subfamily_name.size() + r.postscript_name.size() + 128;
    if (r.same_file_as) text += r.same_file_as->size();
    if (r.intact_copy) text += r.intact_copy->size();
    for (const auto& script : r.scripts) text += script.size() + 3;
    return 600 + text * 2;
}

std::size_t estimated_size(const ScanReport& r) {
    std::size_t size = 4096;
    for (const auto& font : r.fonts) size += estimated_size(font);
    for (const auto& group : r.duplicate_groups) {
        size += 512 + group.display_name.size() * 2 + group.master_path.size() * 2;
        for (const auto& item : group.items) size += estimated_size(item);
    }
    for (const auto& font : r.corrupted_fonts) size += estimated_size(font) + 256;
    for (const auto& family : r.family_breakdown) size += 96 + family.family.size() * 2;
    return size + r.language_breakdown.size() * 96;
}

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
Json to_json(const FolderCount& r) { return tree(r); }
Json to_json(const DuplicateGroup& r) { return tree(r); }
Json to_json(const ScanReport& r) { return tree(r); }
Json to_json(const OperationResult& r) { return tree(r); }
Json to_json(const RollbackEntry& r) { return tree(r); }
Json to_json(const RollbackSnapshot& r) { return tree(r); }
Json to_json(const AppDefaults& r) { return tree(r); }

std::string encode(const FontRecord& r) { return text(r); }
std::string encode(const ScanReport& r) {
    std::string out;
    out.reserve(estimated_size(r));
    TextOut(out, nullptr, available_threads()).record(r);
    return out;
}

void encode_to(const ScanReport& r, const std::function<void(std::string_view)>& write) {
    std::string buffer;
    buffer.reserve(flush_bytes * 2);
    TextOut out(buffer, &write, available_threads());
    out.record(r);
    out.flush();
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

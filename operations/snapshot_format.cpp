/*
 * Turns rollback snapshots into pretty-printed JSON and back, and works out in advance how many
 * bytes an entry will take. Writing goes through the JSON library's document type; reading is an
 * event parse that drives a small state machine, which fills the record field by field. In
 * parse_snapshot() the iterators and the handler share one cursor, so a refused value can be
 * reported at the place the parser had reached. The handler stops at the first fault, and the line
 * and column are added to its text last.
 */
#include "operations/snapshot_format.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include <fmt/core.h>

#include "core/json_form.h"

namespace kernwell {
namespace {

// Lets the parser's events learn how far into the text the reader has got.
struct TrackingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at = nullptr;
    // Copies of the iterator share this pointer, so the position is known whichever copy the
    // parser advances.
    const char** mark = nullptr;

    reference operator*() const { return *at; }
    TrackingIterator& operator++() {
        *mark = ++at;
        return *this;
    }
    TrackingIterator operator++(int) {
        TrackingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const TrackingIterator& other) const { return at == other.at; }
};

// None means that no known key is waiting for its value; take() returns to it after each accepted
// value.
enum class Field { None, Id, Label, CreatedAt, Destination, Entries, Original, MovedTo, WasCopy };

struct FieldName {
    Field field;
    std::string_view name;
};

constexpr std::array<FieldName, 5> snapshot_fields{{{Field::Id, "id"},
                                                    {Field::Label, "action_label"},
                                                    {Field::CreatedAt, "created_at"},
                                                    {Field::Destination, "destination_dir"},
                                                    {Field::Entries, "entries"}}};
constexpr std::array<FieldName, 3> entry_fields{
    {{Field::Original, "original_path"}, {Field::MovedTo, "moved_to_path"}, {Field::WasCopy, "was_copy"}}};

// Reads the events of one snapshot document into the record, by hand because the DOM keeps only one of two
// repeated keys.
class SnapshotHandler {
  public:
    using Number = Json::number_integer_t;
    using Unsigned = Json::number_unsigned_t;
    using Float = Json::number_float_t;

    // The cursor must still stand at the start of the text here, because begin_ copies it and
    // fault offsets are counted from it.
    explicit SnapshotHandler(const char* const* cursor) : cursor_(cursor) {}

    bool null() { return scalar("null"); }
    bool boolean(bool value) {
        if (skip()) return true;
        if (expecting_ == Field::WasCopy) return take([&] { entry_.was_copy = value; });
        return mismatch(fmt::format("boolean `{}`", value));
    }
    bool number_integer(Number value) { return scalar(fmt::format("integer `{}`", value)); }
    bool number_unsigned(Unsigned value) { return scalar(fmt::format("integer `{}`", value)); }
    // The fault quotes the number as the text spells it, so 5.10 is not reported as 5.1.
    bool number_float(Float, const std::string& text) {
        return scalar(fmt::format("floating point `{}`", text));
    }
    bool binary(Json::binary_t&) { return scalar("bytes"); }
    // The awaited key picks the member to fill. Without a slot, as for was_copy or directly inside
    // the entries array, the string is a type fault.
    bool string(std::string& value) {
        if (skip()) return true;
        if (std::string* slot = text_slot()) return take([&] { *slot = std::move(value); });
        return mismatch(fmt::format("string \"{}\"", value));
    }
    bool start_object(std::size_t) {
        // Counts the open brackets of an ignored value: {"a":[1,{"b":null}]} goes 1, 2, 3 and back
        // to 0, where end_skipped() resumes normal reading.
        if (skipping_) return ++depth_, true;
        if (where_ == Where::Start) return where_ = Where::Snapshot, true;
        if (where_ == Where::Entries) {
            // After an earlier entry the record has been moved from and its flags are set, so both
            // start afresh.
            entry_ = RollbackEntry{};
            seen_entry_ = {};
            return where_ = Where::Entry, true;
        }
        return mismatch("map");
    }
    bool key(std::string& name) {
        if (skipping_) return true;
        if (where_ == Where::Snapshot) return expect(name, snapshot_fields, seen_snapshot_);
        return expect(name, entry_fields, seen_entry_);
    }
    // Missing fields are known only at the closing brace, so an entry joins the snapshot here,
    // once its three fields have been seen.
    bool end_object() {
        if (skipping_) return end_skipped();
        if (where_ == Where::Entry) {
            if (!all_seen(entry_fields, seen_entry_)) return false;
            snapshot_.entries.push_back(std::move(entry_));
            return where_ = Where::Entries, true;
        }
        if (!all_seen(snapshot_fields, seen_snapshot_)) return false;
        return where_ = Where::Done, true;
    }
    bool start_array(std::size_t) {
        if (skipping_) return ++depth_, true;
        if (expecting_ == Field::Entries) return take([&] { where_ = Where::Entries; });
        return mismatch("sequence");
    }
    bool end_array() {
        if (skipping_) return end_skipped();
        // An array anywhere else is refused or skipped at its opening bracket, so this one closes
        // the entries.
        return where_ = Where::Snapshot, true;
    }
    // Called by the parser for malformed JSON, trailing text included. The offset is the parser's
    // own count of characters read, not the shared cursor.
    bool parse_error(std::size_t position, const std::string&, const Json::exception& error) {
        fault_ = syntax_reason(error.what());
        fault_offset_ = position;
        return false;
    }

    const std::optional<std::string>& fault() const { return fault_; }
    std::size_t fault_offset() const { return fault_offset_; }
    RollbackSnapshot take_snapshot() { return std::move(snapshot_); }

  private:
    enum class Where { Start, Snapshot, Entries, Entry, Done };

    static std::string syntax_reason(std::string_view what) {
        const auto column = what.find("column ");
        const auto colon = column == std::string_view::npos ? column : what.find(": ", column);
        return std::string(colon == std::string_view::npos ? what : what.substr(colon + 2));
    }

    std::string expected_here() const {
        switch (expecting_) {
            case Field::WasCopy:
                return "a boolean";
            case Field::Entries:
                return "a sequence";
            case Field::None:
                // With no key awaited, a refused value is either an element of the entries array
                // or the whole document.
                return where_ == Where::Entries ? "struct RollbackEntry" : "struct RollbackSnapshot";
            default:
                return "a string";
        }
    }

    bool fail(std::string reason) {
        fault_ = std::move(reason);
        // Counts what the parser has consumed. For a number that includes the character which
        // ended it, so the fault for the 5 in "destination_dir": 5, lies after the comma.
        fault_offset_ = static_cast<std::size_t>(*cursor_ - begin_);
        return false;
    }
    bool mismatch(const std::string& found) {
        return fail(fmt::format("invalid type: {}, expected {}", found, expected_here()));
    }
    // No field takes null, a number or bytes, so outside an ignored value these are faults.
    bool scalar(const std::string& found) { return skip() || mismatch(found); }

    // An unknown key's value: a scalar ends it at once, a nested value at its closing bracket.
    bool skip() {
        if (!skipping_) return false;
        if (depth_ == 0) skipping_ = false;
        return true;
    }
    bool end_skipped() {
        if (--depth_ == 0) skipping_ = false;
        return true;
    }

    // Clearing expecting_ after the store means that a value arriving without a key, such as an
    // array element, is judged by where_ alone.
    template <typename Apply>
    bool take(Apply apply) {
        apply();
        expecting_ = Field::None;
        return true;
    }

    std::string* text_slot() {
        switch (expecting_) {
            case Field::Id:
                return &snapshot_.id;
            case Field::Label:
                return &snapshot_.action_label;
            case Field::CreatedAt:
                return &snapshot_.created_at;
            case Field::Destination:
                return &snapshot_.destination_dir;
            case Field::Original:
                return &entry_.original_path;
            case Field::MovedTo:
                return &entry_.moved_to_path;
            default:
                return nullptr;
        }
    }

    // A known key is marked as seen before its value is read, so a repeat is refused at the key
    // itself. An unknown key starts an ignored value at depth 0.
    template <std::size_t N>
    bool expect(const std::string& name, const std::array<FieldName, N>& fields, std::array<bool, N>& seen) {
        for (std::size_t i = 0; i < N; ++i) {
            if (fields[i].name != name) continue;
            if (seen[i]) return fail(fmt::format("duplicate field `{}`", name));
            seen[i] = true;
            expecting_ = fields[i].field;
            return true;
        }
        skipping_ = true;
        depth_ = 0;
        return true;
    }

    // Names the first absent field in table order, whatever order the document used.
    template <std::size_t N>
    bool all_seen(const std::array<FieldName, N>& fields, const std::array<bool, N>& seen) {
        for (std::size_t i = 0; i < N; ++i)
            if (!seen[i]) return fail(fmt::format("missing field `{}`", fields[i].name));
        return true;
    }

    std::optional<std::string> fault_;
    std::size_t fault_offset_ = 0;
    RollbackSnapshot snapshot_;
    const char* const* cursor_;
    // Must stay declared after cursor_: members are initialised in declaration order, and this one
    // reads through it.
    const char* begin_ = *cursor_;
    Where where_ = Where::Start;
    Field expecting_ = Field::None;
    bool skipping_ = false;
    int depth_ = 0;
    std::array<bool, 5> seen_snapshot_{};
    std::array<bool, 3> seen_entry_{};
    RollbackEntry entry_;
};

std::string at_line_and_column(std::string_view text, std::size_t offset, const std::string& reason) {
    // At the end of input the parser's count runs one past the text; without the clamp an empty
    // text would be reported at column 1 instead of 0.
    offset = std::min(offset, text.size());
    const auto before = text.substr(0, offset);
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    const auto newline = before.rfind('\n');
    const auto column = newline == std::string_view::npos ? offset : offset - newline - 1;
    return fmt::format("{} at line {} column {}", reason, line, column);
}

}  // namespace

std::expected<std::string, std::string> snapshot_text(const RollbackSnapshot& snapshot) {
    try {
        // The strict handler throws on invalid UTF-8, so a path is never written in altered form.
        return to_json(snapshot).dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception& e) {
        return std::unexpected(fmt::format("Snapshot serialization error: {}", e.what()));
    }
}

namespace {

// Counts the quotes and escapes too: a"b takes 6 bytes. Replacing invalid UTF-8 lets the count
// succeed where snapshot_text() would fail.
std::size_t quoted_bytes(const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace).size();
}

std::size_t text_bytes(const RollbackSnapshot& snapshot) {
    return to_json(snapshot).dump(2, ' ', false, Json::error_handler_t::replace).size();
}

}  // namespace

// The frame is 91 bytes, and each path adds its quoted length less the two quotes the frame
// already holds. A copy from /src/b.ttf to /out/b.ttf takes 91 + 10 + 10 - 1 = 110.
std::size_t entry_text_bytes(const RollbackEntry& entry) {
    // The layout around an entry of empty paths that was not a copy ("false" is one byte longer than "true").
    static const std::size_t frame = [] {
        // Measured as two entries less one, so that the comma and line break between entries are
        // counted.
        RollbackSnapshot snapshot{"", "", "", "", {{"", "", false}}};
        const std::size_t one = text_bytes(snapshot);
        snapshot.entries.push_back({"", "", false});
        return text_bytes(snapshot) - one;
    }();
    return frame + quoted_bytes(entry.original_path) - 2 + quoted_bytes(entry.moved_to_path) - 2 -
           (entry.was_copy ? 1 : 0);
}

std::size_t snapshot_frame_bytes(const std::string& destination_dir) {
    // Identifiers, labels and times are short; 4 KiB holds any that an operation makes.
    constexpr std::size_t kLabels = 4096;
    // The sample needs one entry, because an empty array prints as [] without inner line breaks.
    // Taking away a full entry, separator included, makes this frame plus entry_text_bytes() of
    // each entry add up for one entry or more, with kLabels to cover the fields left empty here.
    const RollbackSnapshot snapshot{"", "", "", destination_dir, {{"", "", false}}};
    return text_bytes(snapshot) - entry_text_bytes({"", "", false}) + kLabels;
}

std::expected<RollbackSnapshot, std::string> parse_snapshot(std::string_view text) {
    const char* cursor = text.data();
    SnapshotHandler handler(&cursor);
    TrackingIterator first{text.data(), &cursor};
    TrackingIterator last{text.data() + text.size(), &cursor};
    const bool parsed = Json::sax_parse(first, last, &handler);
    // A handler method that returns false ends the parse with its fault set; the fallback text
    // serves a refusal that set none.
    if (!parsed || handler.fault())
        return std::unexpected(
            at_line_and_column(text, handler.fault_offset(), handler.fault().value_or("invalid snapshot")));
    return handler.take_snapshot();
}

}  // namespace kernwell

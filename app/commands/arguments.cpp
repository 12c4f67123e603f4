/*
 * Reads typed values out of a command's JSON arguments and words the failures. Each reader looks
 * its key up with find and then returns the value, a text from missing, or one from invalid, which
 * builds on describe_mismatch. Nothing is converted between types: a value of another JSON type is
 * an error.
 */
#include "app/commands/arguments.h"

#include <fmt/core.h>

namespace kernwell {
namespace {

std::string describe_value(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return fmt::format("boolean `{}`", v.get<bool>());
        // Signed and unsigned integers are read separately, so that values above the signed 64-bit
        // maximum keep their digits. A 5 parsed from text is stored as unsigned.
        case Json::value_t::number_integer:
            return fmt::format("integer `{}`", v.get<std::int64_t>());
        case Json::value_t::number_unsigned:
            return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case Json::value_t::number_float:
            // The JSON spelling keeps a float recognisable: 1.0 is shown as `1.0`.
            return fmt::format("floating point `{}`", v.dump());
        case Json::value_t::string:
            return fmt::format("string {}", compact_json(v));
        case Json::value_t::array:
            return "sequence";
        case Json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

}  // namespace

std::string describe_mismatch(const Json& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_value(found), expected);
}

const Json* ArgumentReader::find(std::string_view key) const {
    // Arguments that are no object count as having no keys. The pointer returned leads into args_
    // and lives no longer than it does.
    if (!args_.is_object()) return nullptr;
    const auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
}

std::string ArgumentReader::missing(std::string_view key) const {
    return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key,
                       command_, command_, key);
}

std::string ArgumentReader::invalid(std::string_view key, const Json& found,
                                    std::string_view expected) const {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command_,
                       describe_mismatch(found, expected));
}

std::expected<std::string, std::string> ArgumentReader::required_string(std::string_view key) const {
    const Json* v = find(key);
    if (!v) return std::unexpected(missing(key));
    // A null is present but of the wrong type, so it gives "invalid type: null, expected a string"
    // and not the text for a missing key.
    if (!v->is_string()) return std::unexpected(invalid(key, *v, "a string"));
    return v->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> ArgumentReader::optional_string(
    std::string_view key) const {
    const Json* v = find(key);
    // Absent and null both read as no value; an empty string is still a value.
    if (!v || v->is_null()) return std::optional<std::string>();
    if (!v->is_string()) return std::unexpected(invalid(key, *v, "a string"));
    return std::optional<std::string>(v->get<std::string>());
}

std::expected<std::vector<std::string>, std::string> ArgumentReader::required_strings(
    std::string_view key) const {
    const Json* v = find(key);
    if (!v) return std::unexpected(missing(key));
    if (!v->is_array()) return std::unexpected(invalid(key, *v, "a sequence"));
    std::vector<std::string> items;
    items.reserve(v->size());
    for (const auto& item : *v) {
        // One wrong item fails the whole list, and the text names the list's key, not the
        // position: ["a", 5] under paths reports integer `5` for `paths`. An empty array passes.
        if (!item.is_string()) return std::unexpected(invalid(key, item, "a string"));
        items.push_back(item.get<std::string>());
    }
    return items;
}

std::expected<bool, std::string> ArgumentReader::required_bool(std::string_view key) const {
    const Json* v = find(key);
    if (!v) return std::unexpected(missing(key));
    if (!v->is_boolean()) return std::unexpected(invalid(key, *v, "a boolean"));
    return v->get<bool>();
}

std::expected<bool, std::string> ArgumentReader::optional_bool(std::string_view key) const {
    const Json* v = find(key);
    if (!v || v->is_null()) return false;
    // Only absence and null are forgiven; 0 or "false" is still an error.
    if (!v->is_boolean()) return std::unexpected(invalid(key, *v, "a boolean"));
    return v->get<bool>();
}

}  // namespace kernwell

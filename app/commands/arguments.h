#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_form.h"

// Decoding of command arguments by key, with the failure texts the page shows.
namespace kernwell {

class ArgumentReader {
  public:
    ArgumentReader(std::string_view command, const Json& args) : command_(command), args_(args) {}

    std::expected<std::string, std::string> required_string(std::string_view key) const;
    std::expected<std::optional<std::string>, std::string> optional_string(std::string_view key) const;
    std::expected<std::vector<std::string>, std::string> required_strings(std::string_view key) const;
    std::expected<bool, std::string> required_bool(std::string_view key) const;
    // Absent or null reads as false.
    std::expected<bool, std::string> optional_bool(std::string_view key) const;

  private:
    const Json* find(std::string_view key) const;
    std::string missing(std::string_view key) const;
    std::string invalid(std::string_view key, const Json& found, std::string_view expected) const;

    std::string_view command_;
    const Json& args_;
};

// How a decoder names a value of the wrong type, e.g. "invalid type: integer `5`, expected a string".
std::string describe_mismatch(const Json& found, std::string_view expected);

}  // namespace kernwell

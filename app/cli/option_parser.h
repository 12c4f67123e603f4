#pragma once

#include <expected>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The command line's options: "--name", "--name VALUE" or "--name=VALUE", and "--" before operands that
// begin with "-".
namespace kernwell {

struct OptionNames {
    std::vector<std::string_view> flags;   // options without a value
    std::vector<std::string_view> valued;  // options that take one value
};

struct ParsedOptions {
    std::set<std::string, std::less<>> flags;
    std::map<std::string, std::string, std::less<>> values;
    std::vector<std::string> operands;

    bool has(std::string_view flag) const { return flags.contains(flag); }
    const std::string* value(std::string_view name) const;
};

// Parses args[first..]; the error text names the offending argument.
std::expected<ParsedOptions, std::string> parse_options(const std::vector<std::string>& args,
                                                        std::size_t first, const OptionNames& names);

}  // namespace kernwell

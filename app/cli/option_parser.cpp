/*
 * Sorts arguments into flags, options with a value and operands in one pass, ending with an error
 * text at the first one that does not fit. The caller supplies the accepted names; only -h and
 * "--" are built in. ParsedOptions::value then looks up what the pass stored.
 */
#include "app/cli/option_parser.h"

#include <algorithm>

#include <fmt/core.h>

namespace kernwell {
namespace {

bool listed(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Null means the option was not given; "--name=" gives an empty string instead.
const std::string* ParsedOptions::value(std::string_view name) const {
    const auto found = values.find(name);
    return found == values.end() ? nullptr : &found->second;
}

std::expected<ParsedOptions, std::string> parse_options(const std::vector<std::string>& args,
                                                        std::size_t first, const OptionNames& names) {
    ParsedOptions parsed;
    bool options_ended = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" counts as an operand.
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        // Only the first "=" separates, so "--in=a=b" has the value "a=b".
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        if (name == "-h") {
            parsed.flags.insert("--help");
        } else if (listed(names.flags, name)) {
            if (equals != std::string::npos) return std::unexpected(fmt::format("{} takes no value", name));
            parsed.flags.insert(name);
        } else if (listed(names.valued, name)) {
            std::string value;
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // Takes the next argument even if it begins with "-".
                value = args[++i];
            } else {
                return std::unexpected(fmt::format("{} needs a value", name));
            }
            // emplace keeps the first value and reports the second.
            if (!parsed.values.emplace(name, value).second)
                return std::unexpected(fmt::format("{} is given twice", name));
        } else {
            return std::unexpected(fmt::format("unknown option: {}", name));
        }
    }
    return parsed;
}

}  // namespace kernwell

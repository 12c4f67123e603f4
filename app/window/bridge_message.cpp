/*
 * Turns the JSON text posted by the page into typed requests, and the picker's result back into
 * JSON. Both decoders go through parse_object first and then check each field they use, returning
 * the first problem as an error text instead of throwing. Fields they do not use, such as
 * "directory", are ignored.
 */
#include "app/window/bridge_message.h"

#include <fmt/core.h>

#include "core/text.h"

namespace kernwell {

namespace {

std::expected<Json, std::string> parse_object(std::string_view message_json) {
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // check below refuses together with valid JSON that is not an object.
    Json message = Json::parse(message_json, nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return std::unexpected(
            fmt::format("Invalid bridge message: expected a JSON object, got {}", lossy_utf8(message_json)));
    return message;
}

// A missing or null field is no text; anything else that is not a string is refused.
std::expected<std::optional<std::string>, std::string> optional_text(const Json& message, const char* key) {
    const auto it = message.find(key);
    // This is a success that holds an empty optional; callers must tell it apart from the error
    // case by testing the expected first.
    if (it == message.end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        return std::unexpected(fmt::format("Invalid folder request: {} must be a string", key));
    return it->get<std::string>();
}

}  // namespace

std::expected<BridgeCall, std::string> decode_bridge_call(std::string_view message_json) {
    auto message = parse_object(message_json);
    if (!message) return std::unexpected(message.error());
    const auto cmd = message->find("cmd");
    if (cmd == message->end() || !cmd->is_string())
        return std::unexpected("Invalid bridge message: cmd must be a command name");
    Json args = Json::object();
    if (const auto it = message->find("args"); it != message->end() && !it->is_null()) {
        if (!it->is_object()) return std::unexpected("Invalid bridge message: args must be a JSON object");
        args = *it;
    }
    bool report_in_parts = false;
    if (const auto it = message->find("reportParts"); it != message->end() && !it->is_null()) {
        if (!it->is_boolean())
            return std::unexpected("Invalid bridge message: reportParts must be true or false");
        report_in_parts = it->get<bool>();
    }
    // The name is passed on unchecked; an unknown command is still a valid call here.
    return BridgeCall{cmd->get<std::string>(), std::move(args), report_in_parts};
}

std::expected<FolderRequest, std::string> decode_folder_request(std::string_view message_json) {
    auto message = parse_object(message_json);
    if (!message) return std::unexpected(message.error());
    auto start_folder = optional_text(*message, "defaultPath");
    if (!start_folder) return std::unexpected(start_folder.error());
    auto title = optional_text(*message, "title");
    if (!title) return std::unexpected(title.error());
    // An empty path counts as no start folder, while an empty title stays an empty text:
    // "defaultPath":"" gives nullopt, "title":"" gives "".
    if (*start_folder && start_folder->value().empty()) start_folder->reset();
    return FolderRequest{std::move(*start_folder), std::move(*title)};
}

std::string folder_reply_json(const std::optional<std::string>& chosen_folder) {
    return chosen_folder ? compact_json(Json(*chosen_folder)) : "null";
}

}  // namespace kernwell

#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_form.h"

namespace kernwell {

// One command call as the page posts it: {cmd: NAME, args: OBJECT}.
struct BridgeCall {
    std::string name;
    Json args;
};

// The call in a message's JSON text; absent or null args mean an empty object.
std::expected<BridgeCall, std::string> decode_bridge_call(std::string_view message_json);

// One folder-picker request: {directory: true, defaultPath: TEXT_OR_NULL, title: TEXT_OR_NULL}.
struct FolderRequest {
    std::optional<std::string> start_folder;
    std::optional<std::string> title;
};

std::expected<FolderRequest, std::string> decode_folder_request(std::string_view message_json);

// The picker's answer as the page parses it: the chosen folder as a JSON string, or null when cancelled.
std::string folder_reply_json(const std::optional<std::string>& chosen_folder);

}  // namespace kernwell

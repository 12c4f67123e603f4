#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_form.h"

namespace kernwell {

// One command call as the page posts it: {cmd: NAME, args: OBJECT, reportParts: BOOLEAN}.
struct BridgeCall {
    std::string name;
    Json args;
    bool report_in_parts = false;  // a scan's report is kept by the window and fetched by the page in parts
};

// The call in a message's JSON text; absent or null args mean an empty object, an absent reportParts false.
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

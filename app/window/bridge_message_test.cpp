/*
 * Pins down what the bridge decoders accept, what they fill in for absent fields and the exact
 * error texts they return. Most tests run a table of messages through one decoder and print the
 * message when a case fails. The last test covers the opposite direction, the picker's reply as
 * JSON text.
 */
#include "app/window/bridge_message.h"

#include <gtest/gtest.h>

namespace kernwell {
namespace {

// The argument "zeta" is posted before "customDir" and must come out first; an object type that
// sorts its keys would swap the two and fail the comparison.
TEST(DecodeBridgeCall, ReadsNameAndArgumentsInOrder) {
    const auto call =
        decode_bridge_call(R"({"cmd":"cmd_scan_fonts","args":{"zeta":1,"customDir":"/tmp/f"}})");
    // The streamed part is evaluated just when the assertion fails, so error() is not called on a
    // result that holds a value.
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->name, "cmd_scan_fonts");
    EXPECT_EQ(call->args.dump(), R"({"zeta":1,"customDir":"/tmp/f"})");
}

TEST(DecodeBridgeCall, MissingOrNullArgumentsAreAnEmptyObject) {
    for (const char* message : {R"({"cmd":"cmd_undo_last"})", R"({"cmd":"cmd_undo_last","args":null})"}) {
        const auto call = decode_bridge_call(message);
        ASSERT_TRUE(call) << message;
        EXPECT_EQ(call->args, Json::object()) << message;
    }
}

// Absent, null and false all mean that the report is wanted whole; a literal true is needed to get
// it in parts.
TEST(DecodeBridgeCall, AsksForTheReportInPartsOnlyWhenTold) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"cmd":"cmd_scan_fonts"})", false},
        {R"({"cmd":"cmd_scan_fonts","reportParts":null})", false},
        {R"({"cmd":"cmd_scan_fonts","reportParts":false})", false},
        {R"({"cmd":"cmd_scan_fonts","args":{},"reportParts":true})", true},
    };
    for (const auto& [message, parts] : cases) {
        const auto call = decode_bridge_call(message);
        ASSERT_TRUE(call) << message;
        EXPECT_EQ(call->report_in_parts, parts) << message;
    }
}

// Names are neither checked against a list nor changed in case, so the upper-case spelling comes
// through exactly as posted.
TEST(DecodeBridgeCall, UnknownNamesPassThroughForTheCommandLayerToRefuse) {
    const auto call = decode_bridge_call(R"({"cmd":"CMD_SCAN_FONTS","args":{}})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->name, "CMD_SCAN_FONTS");
}

// The cases follow the order of the checks: first text that is not a JSON object, which is quoted
// back in the error, then a bad cmd, bad args and a bad reportParts. An empty message leaves
// nothing after "got ". Numbers and strings are not converted to a boolean, so 1 and "yes" are
// refused.
TEST(DecodeBridgeCall, RefusesMalformedMessages) {
    const struct {
        const char* message;
        const char* error;
    } cases[] = {
        {"", "Invalid bridge message: expected a JSON object, got "},
        {"null", "Invalid bridge message: expected a JSON object, got null"},
        {R"("cmd_get_defaults")",
         R"(Invalid bridge message: expected a JSON object, got "cmd_get_defaults")"},
        {"{", "Invalid bridge message: expected a JSON object, got {"},
        {"{}", "Invalid bridge message: cmd must be a command name"},
        {R"({"cmd":5})", "Invalid bridge message: cmd must be a command name"},
        {R"({"cmd":null,"args":{}})", "Invalid bridge message: cmd must be a command name"},
        {R"({"cmd":"cmd_get_defaults","args":[1]})", "Invalid bridge message: args must be a JSON object"},
        {R"({"cmd":"cmd_get_defaults","args":"x"})", "Invalid bridge message: args must be a JSON object"},
        {R"({"cmd":"cmd_scan_fonts","reportParts":1})",
         "Invalid bridge message: reportParts must be true or false"},
        {R"({"cmd":"cmd_scan_fonts","reportParts":"yes"})",
         "Invalid bridge message: reportParts must be true or false"},
    };
    for (const auto& c : cases) {
        const auto call = decode_bridge_call(c.message);
        // Ends the test if the message was accepted, because error() may not be read from a result
        // that holds a value.
        ASSERT_FALSE(call) << c.message;
        EXPECT_EQ(call.error(), c.error) << c.message;
    }
}

// Null, absent and empty start folders all become nullopt, so the dialog has one case to handle.
// The last message shows that "directory" may be left out and that non-ASCII text and spaces
// survive.
TEST(DecodeFolderRequest, ReadsStartFolderAndTitle) {
    const struct {
        const char* message;
        std::optional<std::string> start_folder, title;
    } cases[] = {
        {R"({"directory":true,"defaultPath":"/home/u/Fonts","title":"Pick"})", "/home/u/Fonts", "Pick"},
        {R"({"directory":true,"defaultPath":null,"title":null})", std::nullopt, std::nullopt},
        {R"({"directory":true})", std::nullopt, std::nullopt},
        {R"({"directory":true,"defaultPath":""})", std::nullopt, std::nullopt},
        {R"({"defaultPath":"/tmp/é dir"})", "/tmp/é dir", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto request = decode_folder_request(c.message);
        ASSERT_TRUE(request) << c.message << ": " << request.error();
        EXPECT_EQ(request->start_folder, c.start_folder) << c.message;
        EXPECT_EQ(request->title, c.title) << c.message;
    }
}

// Covers the check shared with the command decoder and then each text field with a wrong type; the
// error names the field at fault.
TEST(DecodeFolderRequest, RefusesWrongTypes) {
    const struct {
        const char* message;
        const char* error;
    } cases[] = {
        {"[]", "Invalid bridge message: expected a JSON object, got []"},
        {R"({"defaultPath":3})", "Invalid folder request: defaultPath must be a string"},
        {R"({"title":{}})", "Invalid folder request: title must be a string"},
    };
    for (const auto& c : cases) {
        const auto request = decode_folder_request(c.message);
        ASSERT_FALSE(request) << c.message;
        EXPECT_EQ(request.error(), c.error) << c.message;
    }
}

TEST(FolderReplyJson, IsAJsonStringOrNull) {
    EXPECT_EQ(folder_reply_json(std::nullopt), "null");
    EXPECT_EQ(folder_reply_json("/home/u/Fonts"), R"("/home/u/Fonts")");
    EXPECT_EQ(folder_reply_json(R"(/tmp/a "quoted" \ dir)"), R"("/tmp/a \"quoted\" \\ dir")");
    EXPECT_EQ(folder_reply_json("/tmp/Schrift/é"), "\"/tmp/Schrift/é\"");
    EXPECT_EQ(folder_reply_json("/tmp/bad\xff"), "\"/tmp/bad\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace kernwell

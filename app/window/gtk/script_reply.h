#pragma once

#include <optional>
#include <string>

#include <webkit2/webkit2.h>

namespace kernwell {

// A page call's pending reply, kept alive until it is answered once on the main loop.
class ScriptReply {
  public:
    ScriptReply(WebKitScriptMessageReply* reply, JSCValue* message);
    ~ScriptReply();
    ScriptReply(const ScriptReply&) = delete;
    ScriptReply& operator=(const ScriptReply&) = delete;

    // Resolves the page's promise with the text as a string (the page parses the JSON itself).
    void resolve(const std::string& text);
    // Rejects the page's promise with an Error whose message is exactly the text.
    void reject(const std::string& text);

  private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

// True when the view shows the app's own page; the bridge answers nothing else.
bool shows_app_page(WebKitWebView* view);

inline constexpr const char* foreign_page_error = "Kernwell answers only its own page";

// The message as JSON text; nothing when it has no JSON form.
std::optional<std::string> message_json(JSCValue* message);

}  // namespace kernwell

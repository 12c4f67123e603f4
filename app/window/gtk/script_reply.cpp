/*
 * Ties an asynchronous reply to the page's script world: the constructor takes references, resolve
 * or reject answers through them, and the destructor gives them back. The free functions check
 * which page a view shows and turn its message into JSON text.
 */
#include "app/window/gtk/script_reply.h"

#include "app/window/page_address.h"

namespace kernwell {

ScriptReply::ScriptReply(WebKitScriptMessageReply* reply, JSCValue* message)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))) {}

ScriptReply::~ScriptReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
}

void ScriptReply::resolve(const std::string& text) {
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
}

void ScriptReply::reject(const std::string& text) {
    webkit_script_message_reply_return_error_message(reply_, text.c_str());
}

bool shows_app_page(WebKitWebView* view) {
    const gchar* uri = webkit_web_view_get_uri(view);
    // A view that has loaded nothing has a null URI, which must not become a string_view.
    return uri != nullptr && is_app_page_uri(uri);
}

std::optional<std::string> message_json(JSCValue* message) {
    gchar* json = jsc_value_to_json(message, 0);
    if (json == nullptr) return std::nullopt;
    std::string text(json);
    g_free(json);
    return text;
}

}  // namespace kernwell

/*
 * Takes script messages from the page, decodes them into a command and dispatches it, then settles
 * the script's reply with the result. Messages from a foreign page or ones that do not decode are
 * rejected at once; other answers, even inline ones, travel through an idle callback on the main
 * loop.
 */
#include "app/gtk/bridge.h"

#include <memory>
#include <utility>

#include "app/bridge_message.h"
#include "app/commands.h"
#include "app/gtk/script_reply.h"

namespace kernwell {

namespace {

struct PostedAnswer {
    std::unique_ptr<ScriptReply> reply;
    CommandAnswer answer;
};

gboolean deliver_answer(gpointer data) {
    // Takes back the ownership that post_to_main_loop gave up, so the reply and the answer are
    // freed on return. Removing the source afterwards matters, since a second run would use freed
    // memory.
    std::unique_ptr<PostedAnswer> posted(static_cast<PostedAnswer*>(data));
    if (posted->answer.ok)
        posted->reply->resolve(posted->answer.text);
    else
        posted->reply->reject(posted->answer.text);
    return G_SOURCE_REMOVE;
}

// Workers answer on their own thread; WebKit may only be touched from the main loop.
void post_to_main_loop(std::shared_ptr<std::unique_ptr<ScriptReply>> reply, CommandAnswer answer) {
    // Moving the reply out leaves the shared holder empty, so the callback must not be called
    // twice.
    g_idle_add(deliver_answer, new PostedAnswer{std::move(*reply), std::move(answer)});
}

gboolean on_command_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* raw_reply,
                            gpointer view) {
    auto reply = std::make_unique<ScriptReply>(raw_reply, message);
    // Checked before the message is decoded, so a foreign page never reaches a command.
    if (!shows_app_page(WEBKIT_WEB_VIEW(view))) {
        reply->reject(foreign_page_error);
        return TRUE;
    }
    const auto json = message_json(message);
    auto call = decode_bridge_call(json.value_or(""));
    if (!call) {
        reply->reject(call.error());
        return TRUE;
    }
    // std::function needs a copyable callable; the reply is answered once, by whichever call comes.
    auto shared = std::make_shared<std::unique_ptr<ScriptReply>>(std::move(reply));
    dispatch_command(call->name, call->args,
                     [shared](CommandAnswer answer) { post_to_main_loop(shared, std::move(answer)); });
    return TRUE;
}

}  // namespace

void attach_command_bridge(WebKitUserContentManager* manager, WebKitWebView* view) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "kernwell", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::kernwell", G_CALLBACK(on_command_message),
                     view);
}

}  // namespace kernwell

/*
 * Carries command calls from the page to the command layer and the answers back. A message is
 * checked, decoded and dispatched in on_command_message; the answer may come on a worker thread,
 * so it is packed into a PostedAnswer and queued for the main loop, where deliver_answer settles
 * the page's promise. Bad messages are rejected at once without reaching the command layer.
 */
#include "app/window/gtk/bridge.h"

#include <memory>
#include <utility>

#include "app/commands/commands.h"
#include "app/window/bridge_message.h"
#include "app/window/gtk/progress_pusher.h"
#include "app/window/gtk/script_reply.h"

namespace kernwell {

namespace {

// Belongs to the signal connection, which deletes it through free_target.
struct BridgeTarget {
    ShellState* shell;
    WebKitWebView* view;
};

// Owned by the queued idle call until deliver_answer takes it over and deletes it.
struct PostedAnswer {
    ShellState* shell;
    std::unique_ptr<ScriptReply> reply;
    CommandAnswer answer;
};

// The report replaces the one delivered before; the page learns only its id and size.
std::string deliver_report(ShellState& shell, std::shared_ptr<const ReportParts> parts) {
    shell.report = DeliveredReport{++shell.last_report_id, std::move(parts)};
    return report_handle_json(shell.report.id, *shell.report.parts);
}

gboolean deliver_answer(gpointer data) {
    std::unique_ptr<PostedAnswer> posted(static_cast<PostedAnswer*>(data));
    CommandAnswer& answer = posted->answer;
    // Final progress goes out before the promise is settled.
    if (answer.control) push_final_progress(*posted->shell, *answer.control);
    if (!answer.ok)
        posted->reply->reject(answer.text);
    else if (answer.report)
        posted->reply->resolve(deliver_report(*posted->shell, std::move(answer.report)));
    else
        posted->reply->resolve(answer.text);
    return G_SOURCE_REMOVE;
}

// Workers answer on their own thread; WebKit may only be touched from the main loop.
void post_to_main_loop(ShellState* shell, std::shared_ptr<std::unique_ptr<ScriptReply>> reply,
                       CommandAnswer answer) {
    // Moves the reply out of the shared holder, leaving it empty, so the callback must not be
    // called a second time.
    g_idle_add(deliver_answer, new PostedAnswer{shell, std::move(*reply), std::move(answer)});
}

gboolean on_command_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* raw_reply,
                            gpointer data) {
    auto* target = static_cast<BridgeTarget*>(data);
    auto reply = std::make_unique<ScriptReply>(raw_reply, message);
    // Tested for each message, since the view may show another page by now.
    if (!shows_app_page(target->view)) {
        reply->reject(foreign_page_error);
        return TRUE;
    }
    const auto json = message_json(message);
    // A message without JSON text becomes "", which the decoder refuses with its usual error.
    auto call = decode_bridge_call(json.value_or(""));
    if (!call) {
        reply->reject(call.error());
        return TRUE;
    }
    // std::function needs a copyable callable; the reply is answered once, by whichever call comes.
    auto shared = std::make_shared<std::unique_ptr<ScriptReply>>(std::move(reply));
    // The callback keeps the shell's pointer and not target, which is deleted with the signal
    // connection and could be gone when a worker answers.
    ShellState* shell = target->shell;
    dispatch_command(
        call->name, call->args,
        [shell, shared](CommandAnswer answer) { post_to_main_loop(shell, shared, std::move(answer)); },
        CallContext{&shell->calls, call->report_in_parts});
    return TRUE;
}

void free_target(gpointer data, GClosure*) { delete static_cast<BridgeTarget*>(data); }

}  // namespace

void attach_command_bridge(WebKitUserContentManager* manager, WebKitWebView* view, ShellState& shell) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "kernwell", nullptr);
    // The part after "::" must equal the name registered above, or the messages do not reach this
    // handler.
    g_signal_connect_data(manager, "script-message-with-reply-received::kernwell",
                          G_CALLBACK(on_command_message), new BridgeTarget{&shell, view}, free_target,
                          GConnectFlags(0));
}

}  // namespace kernwell

/*
 * Answers the page's request for a folder with the native GTK chooser. on_dialog_message validates
 * the request, shows the dialog and returns without waiting; the reply is kept in an OpenDialog
 * until on_response resolves it with the chosen folder or null.
 */
#include "app/window/gtk/folder_dialog.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "app/window/bridge_message.h"
#include "app/window/gtk/script_reply.h"
#include "core/text.h"

namespace kernwell {

namespace {

// Created when the dialog is shown and deleted by on_response. The chooser is a plain reference
// that has to be released by hand.
struct OpenDialog {
    GtkFileChooserNative* chooser;
    std::unique_ptr<ScriptReply> reply;
};

// Any response but accept, such as cancelling or closing the dialog, gives no folder. File names
// need not be valid UTF-8, hence the conversion before the text goes into JSON.
std::optional<std::string> chosen_folder(GtkFileChooser* chooser, gint response) {
    if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
    gchar* name = gtk_file_chooser_get_filename(chooser);
    if (name == nullptr) return std::nullopt;
    std::string text = lossy_utf8(name);
    g_free(name);
    return text;
}

void on_response(GtkNativeDialog*, gint response, gpointer data) {
    std::unique_ptr<OpenDialog> dialog(static_cast<OpenDialog*>(data));
    dialog->reply->resolve(folder_reply_json(chosen_folder(GTK_FILE_CHOOSER(dialog->chooser), response)));
    // Comes last, because the folder is read from the chooser above.
    g_object_unref(dialog->chooser);
}

// Without a start folder GTK opens on "Recent", where a folder cannot be selected.
void set_start_folder(GtkFileChooser* chooser, const std::optional<std::string>& start_folder) {
    // GTK returns false when it cannot switch to the folder, and the home folder is used then as
    // well.
    if (start_folder && gtk_file_chooser_set_current_folder(chooser, start_folder->c_str())) return;
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
}

gboolean on_dialog_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* raw_reply,
                           gpointer view) {
    auto reply = std::make_unique<ScriptReply>(raw_reply, message);
    if (!shows_app_page(WEBKIT_WEB_VIEW(view))) {
        reply->reject(foreign_page_error);
        return TRUE;
    }
    const auto request = decode_folder_request(message_json(message).value_or(""));
    if (!request) {
        reply->reject(request.error());
        return TRUE;
    }
    // For a view that is not inside a window this returns the topmost widget, so the type is
    // checked before it becomes the dialog's parent.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        request->title ? request->title->c_str() : nullptr, GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
    // Restricts the choice to local files, as the answer is a file system path and not a URI.
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    set_start_folder(GTK_FILE_CHOOSER(chooser), request->start_folder);
    auto* open = new OpenDialog{chooser, std::move(reply)};
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), open);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    // The signal is handled even though the reply is still open; on_response settles it later.
    return TRUE;
}

}  // namespace

void attach_folder_dialog(WebKitUserContentManager* manager, WebKitWebView* view) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "kernwellDialog",
                                                                           nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::kernwellDialog",
                     G_CALLBACK(on_dialog_message), view);
}

}  // namespace kernwell

/*
 * Builds a toplevel window around one WebKit view and loads the app's start page in it. The view
 * gets its dialog, bridge and navigation limits before the load begins. Each open adds the view
 * and a window count to the shared ShellState, and the destroy handlers take them out again, so
 * that state must outlive every window.
 */
#include "app/window/gtk/main_window.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/window/gtk/bridge.h"
#include "app/window/gtk/folder_dialog.h"
#include "app/window/gtk/navigation_policy.h"
#include "app/window/gtk/painting_policy.h"
#include "app/window/gtk/window_icon.h"
#include "app/window/page_address.h"

namespace kernwell {

namespace {

constexpr const char* window_title = "Kernwell — System Font Rescue by Brisvane";
constexpr int initial_width = 1220;
constexpr int initial_height = 780;
constexpr int minimum_width = 960;
constexpr int minimum_height = 640;

// The inspector can run any script against the bridge, so only debug builds offer it.
#ifdef NDEBUG
constexpr bool developer_tools = false;
#else
constexpr bool developer_tools = true;
#endif

GtkWidget* make_window(ShellState& shell) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (shell.application != nullptr) gtk_window_set_application(GTK_WINDOW(window), shell.application);
    set_window_icon(GTK_WINDOW(window));
    gtk_window_set_title(GTK_WINDOW(window), window_title);
    gtk_window_set_default_size(GTK_WINDOW(window), initial_width, initial_height);
    GdkGeometry hints{};
    hints.min_width = minimum_width;
    hints.min_height = minimum_height;
    // Only the minimum-size flag is passed, so GTK ignores the other, zeroed fields of the hints.
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    return window;
}

// One content manager per view, so a message can be traced to the one view that shows it.
WebKitWebView* make_view(ShellState& shell, bool controlled_by_automation) {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, developer_tools);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    choose_painting(settings, shell.paints_directly);
    // The context, content manager and automation flag can be set only while the view is being
    // constructed, hence g_object_new with properties.
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context, "user-content-manager", manager,
                     "settings", settings, "is-controlled-by-automation", controlled_by_automation, nullptr));
    // The view holds its own reference to the settings, so the local one is dropped; the manager's
    // is kept until both handlers are attached.
    g_object_unref(settings);
    attach_folder_dialog(manager, view);
    attach_command_bridge(manager, view, shell);
    g_object_unref(manager);
    confine_to_app_page(view);
    return view;
}

// Runs when the page's script closes itself; destroying the window destroys the view inside it
// too, so both destroy handlers follow.
void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

void on_view_destroy(GtkWidget* view, gpointer data) {
    // The list holds plain pointers without references, so a view must leave it before its memory
    // goes.
    std::erase(static_cast<ShellState*>(data)->views, WEBKIT_WEB_VIEW(view));
}

void on_window_destroy(GtkWidget*, gpointer data) {
    auto* shell = static_cast<ShellState*>(data);
    // With two windows open, the first close leaves a count of 1 and keeps the hold; the second
    // reaches 0 and releases it. Clearing the flag keeps one hold from being released twice.
    if (--shell->open_windows == 0 && shell->held) {
        shell->held = false;
        g_application_release(G_APPLICATION(shell->application));
    }
}

}  // namespace

WebKitWebView* open_main_window(ShellState& shell, bool controlled_by_automation) {
    GtkWidget* window = make_window(shell);
    WebKitWebView* view = make_view(shell, controlled_by_automation);
    // The container takes over the view's floating reference, so the window owns the view and the
    // returned pointer is borrowed.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
    shell.views.push_back(view);
    g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), &shell);
    ++shell.open_windows;
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), &shell);
    webkit_web_view_load_uri(view, std::string(page_start_uri).c_str());
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    return view;
}

}  // namespace kernwell

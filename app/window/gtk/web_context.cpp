/*
 * Builds the web context in dependency order: directories, data manager, context, then the page's
 * scheme, so the returned context can already answer the page's addresses.
 */
#include "app/window/gtk/web_context.h"

#include "app/window/gtk/page_scheme.h"

namespace kernwell {

WebKitWebContext* create_web_context(ShellState& shell) {
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), "kernwell", nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), "kernwell", nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    // The context keeps its own reference to the manager.
    g_object_unref(data);
    register_page_scheme(context, shell);
    return context;
}

}  // namespace kernwell

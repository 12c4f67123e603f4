/*
 * Sets a window's icon by name when the icon theme has one, and otherwise decodes the embedded
 * PNG; if that gives nothing, the window is left as it was.
 */
#include "app/window/gtk/window_icon.h"

#include "app/window/embedded_page.h"
#include "app/window/gtk/application_id.h"

namespace kernwell {

namespace {

constexpr std::string_view embedded_icon_path = "/assets/kernwell-icon.png";

GdkPixbuf* embedded_icon() {
    for (const EmbeddedFile& file : embedded_page_files()) {
        if (file.path != embedded_icon_path) continue;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        GdkPixbuf* icon = nullptr;
        // Closing tells the loader that the data is complete, so the pixbuf is taken only after it
        // succeeds. The loader owns that pixbuf; the added reference lets it outlive the loader.
        if (gdk_pixbuf_loader_write(loader, file.bytes.data(), file.bytes.size(), nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr))
            icon = GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
        else
            gdk_pixbuf_loader_close(loader, nullptr);
        g_object_unref(loader);
        return icon;
    }
    return nullptr;
}

}  // namespace

void set_window_icon(GtkWindow* window) {
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), application_id)) {
        gtk_window_set_icon_name(window, application_id);
        return;
    }
    if (GdkPixbuf* icon = embedded_icon()) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }
}

}  // namespace kernwell

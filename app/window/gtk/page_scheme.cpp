#include "app/window/gtk/page_scheme.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/window/embedded_page.h"
#include "app/window/gzip_text.h"
#include "app/window/page_address.h"
#include "app/window/preview_file.h"
#include "app/window/report_address.h"

namespace kernwell {

namespace {

const EmbeddedFile* find_page_file(const std::string& path) {
    for (const EmbeddedFile& file : embedded_page_files())
        if (file.path == path) return &file;
    return nullptr;
}

void answer_not_found(WebKitURISchemeRequest* request) {
    GInputStream* empty = g_memory_input_stream_new();
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(empty, 0);
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(empty);
}

// Answers with the bytes; `cached` false keeps WebKit from holding a second copy of a report or a font.
void answer_bytes(WebKitURISchemeRequest* request, GBytes* bytes, std::string_view content_type,
                  bool cached) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // Without the header a script's fetch() sees no Content-Type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    if (!cached) soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void serve_embedded(WebKitURISchemeRequest* request, const EmbeddedFile& file) {
    // The bytes live as long as the program, so they need no copy and no free.
    GBytes* bytes = g_bytes_new_static(file.bytes.data(), file.bytes.size());
    answer_bytes(request, bytes, page_mime_type(file.path), true);
    g_bytes_unref(bytes);
}

// Answers with a text that the bytes own from then on.
void answer_owned_text(WebKitURISchemeRequest* request, std::string text, std::string_view content_type) {
    auto* owned = new std::string(std::move(text));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    answer_bytes(request, bytes, content_type, false);
    g_bytes_unref(bytes);
}

struct ReportPartJob {
    WebKitURISchemeRequest* request;
    std::shared_ptr<const ReportParts> parts;
    std::optional<std::size_t> slice;  // the summary when empty
    std::string packed;
};

gboolean answer_report_part(gpointer data) {
    std::unique_ptr<ReportPartJob> job(static_cast<ReportPartJob*>(data));
    answer_owned_text(job->request, std::move(job->packed), "application/gzip");
    g_object_unref(job->request);
    return G_SOURCE_REMOVE;
}

void pack_report_part(gpointer data, gpointer) {
    auto* job = static_cast<ReportPartJob*>(data);
    job->packed = gzip_text(job->slice ? job->parts->font_slice(*job->slice) : job->parts->summary);
    // The compressed text is an eighth of the room it was given; WebKit holds it until the page has read it.
    job->packed.shrink_to_fit();
    // WebKit may only be answered from the window's thread.
    g_idle_add(answer_report_part, job);
}

// Two threads of their own pack every part: each thread that packs keeps the memory it freed for itself, and
// GLib's shared pool spread a report's slices over a dozen threads, which raised the program's peak by about
// 18 MB at 150,000 fonts; two keep ahead of the page, which parses a slice in about the time one packs it.
constexpr int report_packers = 2;

GThreadPool* report_packer_pool() {
    static GThreadPool* pool = g_thread_pool_new(pack_report_part, nullptr, report_packers, TRUE, nullptr);
    return pool;
}

// A part is encoded and compressed off the window's thread; compressed, it reaches the page in a fourteenth
// of the time, since the web view copies a scheme's answer a few kilobytes at a time.
void serve_report_part(WebKitURISchemeRequest* request, std::shared_ptr<const ReportParts> parts,
                       std::optional<std::size_t> slice) {
    auto* job =
        new ReportPartJob{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), std::move(parts), slice, {}};
    g_thread_pool_push(report_packer_pool(), job, nullptr);
}

struct PreviewJob {
    std::string path;
    std::optional<PreviewFile> file;
};

void read_preview_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<PreviewJob*>(data);
    job->file = read_preview_file(job->path);
    g_task_return_boolean(task, job->file.has_value());
}

void on_preview_read(GObject*, GAsyncResult* result, gpointer data) {
    auto* request = static_cast<WebKitURISchemeRequest*>(data);
    auto* job = static_cast<PreviewJob*>(g_task_get_task_data(G_TASK(result)));
    if (!job->file) {
        answer_not_found(request);
    } else {
        auto* file = new PreviewFile(std::move(*job->file));
        GBytes* bytes = g_bytes_new_with_free_func(
            file->bytes.data(), file->bytes.size(), [](gpointer p) { delete static_cast<PreviewFile*>(p); },
            file);
        answer_bytes(request, bytes, file->content_type, false);
        g_bytes_unref(bytes);
    }
    g_object_unref(request);
}

// Font files can be large and on slow disks: they are read on a worker, never on the window's thread.
void serve_preview(WebKitURISchemeRequest* request, std::string path) {
    GTask* task = g_task_new(nullptr, nullptr, on_preview_read, g_object_ref(request));
    g_task_set_task_data(task, new PreviewJob{std::move(path), std::nullopt},
                         [](gpointer p) { delete static_cast<PreviewJob*>(p); });
    g_task_run_in_thread(task, read_preview_in_thread);
    g_object_unref(task);
}

// Only the delivered report answers: an older id, or an index past its end, is 404.
void serve_report_address(WebKitURISchemeRequest* request, const ShellState& shell,
                          const ReportAddress& address) {
    const auto& parts = shell.report.parts;
    if (parts == nullptr || address.report_id != shell.report.id) return answer_not_found(request);
    switch (address.kind) {
        case ReportAddress::Kind::Summary:
            return serve_report_part(request, parts, std::nullopt);
        case ReportAddress::Kind::FontSlice:
            if (address.index >= parts->slice_count()) break;
            return serve_report_part(request, parts, address.index);
        case ReportAddress::Kind::Preview:
            if (address.index >= parts->fonts.size()) break;
            return serve_preview(request, parts->fonts[address.index].path);
    }
    answer_not_found(request);
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& shell = *static_cast<const ShellState*>(data);
    const auto path = app_page_path(webkit_uri_scheme_request_get_uri(request));
    if (!path) return answer_not_found(request);
    if (const EmbeddedFile* file = find_page_file(*path)) return serve_embedded(request, *file);
    if (const auto address = report_address(*path)) return serve_report_address(request, shell, *address);
    answer_not_found(request);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, ShellState& shell) {
    webkit_web_context_register_uri_scheme(context, std::string(page_scheme).c_str(), serve_request, &shell,
                                           nullptr);
}

}  // namespace kernwell

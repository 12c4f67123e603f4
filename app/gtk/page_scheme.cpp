/*
 * Answers requests for the page's custom scheme from files built into the program. The address is
 * turned into a path, the path is looked up by exact match, and the bytes are streamed back with
 * their type; whatever fails either step gets a 404.
 */
#include "app/gtk/page_scheme.h"

#include <string>

#include "app/embedded_page.h"
#include "app/page_address.h"

namespace kernwell {

namespace {

// Returns a pointer into the embedded table, not a copy, or null when no path matches exactly.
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
    // The response holds its own references, so these calls drop only the ones created here.
    g_object_unref(response);
    g_object_unref(empty);
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
    const auto path = app_page_path(webkit_uri_scheme_request_get_uri(request));
    // An address that yields no path and a path without a file both end as null, and so share the
    // 404.
    const EmbeddedFile* file = path ? find_page_file(*path) : nullptr;
    if (file == nullptr) return answer_not_found(request);
    // The bytes live as long as the program, so the stream needs no copy and no free.
    GInputStream* stream = g_memory_input_stream_new_from_data(
        file->bytes.data(), static_cast<gssize>(file->bytes.size()), nullptr);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->bytes.size()));
    // The C functions below need a null-terminated string, and this copy provides one until both
    // have used it.
    const std::string type(page_mime_type(file->path));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // Without the header a script's fetch() sees no Content-Type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    // The response takes ownership of the headers, so they are not freed here, unlike the stream
    // and the response.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, std::string(page_scheme).c_str(), serve_page_file,
                                           nullptr, nullptr);
}

}  // namespace kernwell

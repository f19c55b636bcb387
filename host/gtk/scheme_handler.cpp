#include "gtk/scheme_handler.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "bridge/page_call.h"
#include "bridge/protocol.h"
#include "embed/page_scripts.h"
#include "gtk/app_window.h"
#include "gtk/body_stream.h"
#include "gtk/callback_data.h"
#include "gtk/callback_guard.h"
#include "gtk/gobject_ptr.h"
#include "gtk/shell.h"

namespace velmora::gtk {
namespace {

const char* reason_for(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    default:
      return "Internal Server Error";
  }
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, GBytes* body,
            const char* error = nullptr) {
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, reason_for(status));
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // fetch() sees only what is in the headers, so the type goes there too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (error) soup_message_headers_append(headers, bridge::protocol::kErrorHeader, error);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& content_type, const std::string& text,
                 const char* error = nullptr) {
  g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
  finish(request, status, content_type, bytes, error);
}

void serve_file(Shell& shell, WebKitURISchemeRequest* request, std::string_view path) {
  auto served = shell.files().serve(path);
  if (!served) return finish_text(request, 500, "text/plain; charset=utf-8", served.error());
  // The response holds a reference to the decompressed file; no copy is made.
  const embed::SharedBytes& file = served.value().bytes;
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      file->data(), file->size(), CallbackData<embed::SharedBytes>::free, CallbackData<embed::SharedBytes>::give(file));
  finish(request, 200, served.value().content_type, bytes);
}

bridge::Responder responder_for(WebKitURISchemeRequest* request) {
  auto held = std::make_shared<GPtr<WebKitURISchemeRequest>>(GPtr<WebKitURISchemeRequest>::ref(request));
  return [held](const bridge::Reply& reply) {
    if (!*held) return;  // answered already
    const auto type = reply.content_type    ? reply.content_type
                      : reply.status == 200 ? "application/json"
                                            : "text/plain; charset=utf-8";
    // A failure's code travels in its header, its detail as the body.
    const std::string error = reply.error ? std::string(bridge::protocol::error_name(*reply.error)) : std::string();
    finish_text(held->get(), reply.status, type, reply.body, reply.error ? error.c_str() : nullptr);
    *held = GPtr<WebKitURISchemeRequest>();
  };
}

// The call as the core takes it: nothing of it is checked or read here.
bridge::PageCall page_call_of(WebKitURISchemeRequest* request, std::string_view operation) {
  bridge::PageCall call;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  call.method = method ? method : "";
  call.operation = std::string(operation);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      std::string key(name);
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
      call.headers[key] = value;
    }
  }
  call.window = AppWindow::from_web_view(webkit_uri_scheme_request_get_web_view(request));
  call.open_body = [held = GPtr<WebKitURISchemeRequest>::ref(request)] {
    g_autoptr(GInputStream) body = webkit_uri_scheme_request_get_http_body(held.get());
    return body_stream_of(body);
  };
  return call;
}

// The answer to a request whose handling failed unexpectedly.
void fail_request(WebKitURISchemeRequest* request) {
  g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the host could not answer");
  webkit_uri_scheme_request_finish_error(request, error);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  guard_callback(
      "answering a request of the page",
      [&] {
        g_autoptr(GUri) uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
        if (!uri || g_strcmp0(g_uri_get_host(uri), kHost) != 0) {
          g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
          return webkit_uri_scheme_request_finish_error(request, error);
        }
        const std::string_view path = g_uri_get_path(uri);
        if (path.starts_with(embed::kIpcPathPrefix)) {
          const auto operation = path.substr(std::strlen(embed::kIpcPathPrefix));
          return bridge::answer_page_call(shell.router(), shell.key(), page_call_of(request, operation),
                                          responder_for(request));
        }
        serve_file(shell, request, path);
      },
      [&] { fail_request(request); });
}

}  // namespace

void register_private_scheme(WebKitWebContext* context, Shell& shell) {
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure context, so Web Crypto, IndexedDB and storage are available.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
}

}  // namespace velmora::gtk

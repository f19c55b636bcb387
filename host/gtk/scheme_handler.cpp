#include "gtk/scheme_handler.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>

#include "embed/page_scripts.h"
#include "embed/percent_decode.h"
#include "gtk/app_window.h"
#include "gtk/call_body.h"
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

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type, GBytes* body) {
  GPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
  GPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), status, reason_for(status));
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // fetch() sees only what is in the headers, so the type goes there too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                 const std::string& text) {
  g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
  finish(request, status, content_type, bytes);
}

std::optional<std::string> header(SoupMessageHeaders* headers, const char* name) {
  if (!headers) return std::nullopt;
  const char* value = soup_message_headers_get_one(headers, name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void serve_file(Shell& shell, WebKitURISchemeRequest* request, std::string_view path) {
  auto served = shell.files().serve(path);
  if (!served) return finish_text(request, 500, "text/plain; charset=utf-8", served.error());
  // The response holds a reference to the decompressed file; no copy is made.
  auto* file = new embed::SharedBytes(served.value().bytes);
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      (*file)->data(), (*file)->size(), [](gpointer data) { delete static_cast<embed::SharedBytes*>(data); }, file);
  finish(request, 200, served.value().content_type, bytes);
}

// A call whose body is still arriving.
struct PendingCall {
  GPtr<WebKitURISchemeRequest> request;
  bridge::Invocation call;
  std::string content_type;
};

bridge::Responder responder_for(WebKitURISchemeRequest* request) {
  auto held = std::make_shared<GPtr<WebKitURISchemeRequest>>(GPtr<WebKitURISchemeRequest>::ref(request));
  return [held](const bridge::Reply& reply) {
    if (!*held) return;  // answered already
    const auto type = reply.status == 200 ? "application/json" : "text/plain; charset=utf-8";
    finish_text(held->get(), reply.status, type, reply.body);
    *held = GPtr<WebKitURISchemeRequest>();
  };
}

void run_call(Shell& shell, PendingCall& pending) {
  auto respond = responder_for(pending.request.get());
  // A window that closed while its body was read has nobody left to answer.
  if (!AppWindow::from_web_view(webkit_uri_scheme_request_get_web_view(pending.request.get()))) {
    return respond(bridge::Reply::failure("the calling window is gone", 410));
  }
  if (pending.content_type.starts_with("application/json")) {
    const auto& text = pending.call.bytes;
    pending.call.args = text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text, nullptr, false);
    pending.call.bytes.clear();
    if (pending.call.args.is_discarded()) return respond(bridge::Reply::failure("the call's arguments are not valid JSON"));
  } else {
    pending.call.raw = true;
  }
  shell.router().run(std::move(pending.call), respond);
}

// The body's length as the caller announced it: fetch() keeps Content-Length
// from the scheme handler, so the bridge sends its own header.
std::optional<std::size_t> declared_length(SoupMessageHeaders* headers) {
  for (const char* name : {"Content-Length", embed::kBodyLengthHeader}) {
    const auto text = header(headers, name);
    if (!text || text->empty() ||
        !std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isdigit(c); }))
      continue;
    errno = 0;
    const unsigned long long value = std::strtoull(text->c_str(), nullptr, 10);
    if (errno == 0) return static_cast<std::size_t>(value);
  }
  return std::nullopt;
}

void handle_call(Shell& shell, WebKitURISchemeRequest* request, std::string_view operation_path) {
  auto respond = responder_for(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::strcmp(method, "POST") != 0) return respond(bridge::Reply::failure("calls use POST", 405));

  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  AppWindow* window = AppWindow::from_web_view(webkit_uri_scheme_request_get_web_view(request));
  const bridge::Caller caller{header(headers, embed::kCallKeyHeader), window ? window->label() : std::string(),
                             bridge::from_private_origin(header(headers, "Origin"), header(headers, "Referer"))};

  bridge::Invocation call;
  call.command = embed::percent_decode(operation_path);
  call.window = window;
  // Refused calls end here: nothing of the body is read, nothing runs.
  const auto verdict = shell.router().authorize(shell.key(), caller, call.command);
  if (verdict.status != 200) return respond(verdict);

  if (headers) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          std::string key(name);
          std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
          if (key != "velmora-call-key" && key != "velmora-body-length")
            (*static_cast<decltype(bridge::Invocation::headers)*>(data))[key] = value;
        },
        &call.headers);
  }
  auto content_type = header(headers, "Content-Type").value_or("");
  GPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
  const StreamedHandler* streamed = shell.streamed_operation(call.command);
  if (body && streamed && !content_type.starts_with("application/json")) {
    call.raw = true;
    GPtr<WebKitURISchemeRequest> caller = GPtr<WebKitURISchemeRequest>::ref(request);
    const CallBody streamed_body{
        body.get(), declared_length(headers),
        [caller] { return AppWindow::from_web_view(webkit_uri_scheme_request_get_web_view(caller.get())) != nullptr; }};
    try {
      (*streamed)(call, streamed_body, respond);
    } catch (const std::exception& e) {
      respond(bridge::Reply::failure(e.what(), 500));
    }
    return;
  }
  auto pending = std::make_shared<PendingCall>(
      PendingCall{GPtr<WebKitURISchemeRequest>::ref(request), std::move(call), std::move(content_type)});
  if (!body) return run_call(shell, *pending);
  read_call_body(body.get(), declared_length(headers), [&shell, pending](Result<std::vector<unsigned char>> bytes) {
    if (!bytes) return responder_for(pending->request.get())(bridge::Reply::failure(bytes.error()));
    pending->call.bytes = std::move(bytes).value();
    run_call(shell, *pending);
  });
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  g_autoptr(GUri) uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri || g_strcmp0(g_uri_get_host(uri), kHost) != 0) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    return webkit_uri_scheme_request_finish_error(request, error);
  }
  const std::string_view path = g_uri_get_path(uri);
  if (path.starts_with(embed::kIpcPathPrefix))
    return handle_call(shell, request, path.substr(std::strlen(embed::kIpcPathPrefix)));
  serve_file(shell, request, path);
}

}  // namespace

void register_private_scheme(WebKitWebContext* context, Shell& shell) {
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure context, so Web Crypto, IndexedDB and storage are available.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
}

}  // namespace velmora::gtk

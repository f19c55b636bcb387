/*
 * Answers the requests that web views make under the private scheme. `on_request` turns away
 * unknown hosts, then sends IPC paths to `handle_call` and other paths to `serve_file`. A call
 * passes its method and caller checks before its body is read asynchronously into a heap
 * `PendingCall`; `run_call` then decodes the body and hands the call to the router, whose answer
 * comes back through a `Responder`. The `Shell` travels as a plain pointer, so it has to outlive
 * the scheme registration and any read in progress.
 */
#include "shell/scheme_handler.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "embed/page_scripts.h"
#include "embed/percent_decode.h"
#include "shell/app_window.h"
#include "shell/gobject_ptr.h"
#include "shell/shell.h"

namespace velmora::shell {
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

// The response is filled in completely before the last call hands it to WebKit. `body` stays the
// caller's; the stream holds its own reference.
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
  // The response takes ownership of `headers`, so nothing frees them here.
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
  // The free function drops that reference once the last user of the GBytes lets go, which can be
  // after this function has returned.
  g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
      (*file)->data(), (*file)->size(), [](gpointer data) { delete static_cast<embed::SharedBytes*>(data); }, file);
  finish(request, 200, served.value().content_type, bytes);
}

// A call waiting for its body to arrive.
struct PendingCall {
  // Keeps the request alive across the asynchronous read, which ends after WebKit's callback has
  // returned.
  GPtr<WebKitURISchemeRequest> request;
  Invocation call;
  std::string content_type;
  // Collects a body of unknown length; unused when the length is declared.
  GPtr<GOutputStream> sink;
};

// Copies of the returned function share one holder, so the first reply empties it for all of them
// and later replies do nothing. The holder owns a reference to the request, so an answer may come
// after the handler has returned.
Responder responder_for(WebKitURISchemeRequest* request) {
  auto held = std::make_shared<GPtr<WebKitURISchemeRequest>>(GPtr<WebKitURISchemeRequest>::ref(request));
  return [held](const Reply& reply) {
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
    return respond(Reply::failure("the calling window is gone", 410));
  }
  if (pending.content_type.starts_with("application/json")) {
    const std::string text(pending.call.bytes.begin(), pending.call.bytes.end());
    // An empty body means no arguments, `{}`. With exceptions switched off, bad JSON yields a
    // discarded value, which is checked below.
    pending.call.args = text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text, nullptr, false);
    pending.call.bytes.clear();
    if (pending.call.args.is_discarded()) return respond(Reply::failure("the call's arguments are not valid JSON"));
  } else {
    pending.call.raw = true;
  }
  // `respond` holds its own reference to the request, so the reply may come after `pending` is
  // gone.
  shell.router().run(std::move(pending.call), respond);
}

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes ownership back from the C callback, so each return path frees the call.
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  g_autoptr(GError) error = nullptr;
  g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error);
  if (error) {
    return responder_for(pending->request.get())(
        Reply::failure(std::string("reading the call failed: ") + error->message, 400));
  }
  // Stealing needs a closed stream, which the splice's CLOSE_TARGET flag has seen to.
  GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(pending->sink.get()));
  gsize size = 0;
  const auto* data_ptr = static_cast<const unsigned char*>(g_bytes_get_data(bytes, &size));
  pending->call.bytes.assign(data_ptr, data_ptr + size);
  g_bytes_unref(bytes);
  auto* shell = static_cast<Shell*>(g_object_get_data(G_OBJECT(pending->request.get()), "velmora-shell"));
  run_call(*shell, *pending);
}

// The body's length is known: read it straight into the call's buffer.
void on_body_read_all(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  g_autoptr(GError) error = nullptr;
  gsize read = 0;
  g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &read, &error);
  // A stream that ends before the declared length sets no GError, it just gives a short count:
  // with 100 bytes declared and 60 read, the call is answered with a failure.
  if (error || read != pending->call.bytes.size()) {
    return responder_for(pending->request.get())(Reply::failure(
        std::string("reading the call failed: ") + (error ? error->message : "the body ended early"), 400));
  }
  auto* shell = static_cast<Shell*>(g_object_get_data(G_OBJECT(pending->request.get()), "velmora-shell"));
  run_call(*shell, *pending);
}

void handle_call(Shell& shell, WebKitURISchemeRequest* request, std::string_view operation_path) {
  auto respond = responder_for(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::strcmp(method, "POST") != 0) return respond(Reply::failure("calls use POST", 405));

  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  AppWindow* window = AppWindow::from_web_view(webkit_uri_scheme_request_get_web_view(request));
  const embed::Caller caller{header(headers, embed::kCallKeyHeader), window ? window->label() : std::string(),
                             embed::from_private_origin(header(headers, "Origin"), header(headers, "Referer"))};

  Invocation call;
  // Decoded before the check, so the name that is authorized is the very name that later runs.
  call.command = embed::percent_decode(operation_path);
  call.window = window;
  // Refused calls end here: nothing of the body is read, nothing runs.
  const auto verdict = shell.router().authorize(shell.key(), caller, call.command);
  if (verdict.status != 200) return respond(verdict);

  if (headers) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          // Header names are case-insensitive; lower-casing gives commands one spelling to look
          // up.
          std::string key(name);
          std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
          // The call key has done its work in the check above and is not passed on to the command.
          if (key != "velmora-call-key") (*static_cast<decltype(Invocation::headers)*>(data))[key] = value;
        },
        &call.headers);
  }
  auto* pending = new PendingCall{GPtr<WebKitURISchemeRequest>::ref(request), std::move(call),
                                  header(headers, "Content-Type").value_or(""),
                                  GPtr<GOutputStream>(g_memory_output_stream_new_resizable())};
  // The read callbacks find the shell here, as their single data pointer already carries the
  // pending call.
  g_object_set_data(G_OBJECT(request), "velmora-shell", &shell);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  // Without a body there is nothing to wait for, so the call runs at once with no bytes.
  if (!body) {
    std::unique_ptr<PendingCall> owned(pending);
    return run_call(shell, *owned);
  }
  const auto length = header(headers, "Content-Length");
  char* end = nullptr;
  const unsigned long long declared = length ? std::strtoull(length->c_str(), &end, 10) : 0;
  // A missing, non-numeric or zero length falls through to the splice below, which reads until the
  // stream ends.
  if (length && end && *end == '\0' && declared > 0) {
    pending->call.bytes.resize(declared);
    g_input_stream_read_all_async(body, pending->call.bytes.data(), declared, G_PRIORITY_DEFAULT, nullptr,
                                  on_body_read_all, pending);
    // The pending read holds its own reference, so this one can go now.
    g_object_unref(body);
    return;
  }
  g_output_stream_splice_async(
      pending->sink.get(), body,
      static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr, on_body_read, pending);
  g_object_unref(body);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  // The flag keeps the path percent-encoded; `handle_call` does its own decoding.
  g_autoptr(GUri) uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri || g_strcmp0(g_uri_get_host(uri), kHost) != 0) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    return webkit_uri_scheme_request_finish_error(request, error);
  }
  // A view into `uri`, valid until this function returns; whatever outlives it has to be a copy,
  // as `call.command` is.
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

}  // namespace velmora::shell

#include "gtk/call_body.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "gtk/gobject_ptr.h"

namespace velmora::gtk {
namespace {

constexpr std::size_t kFirstPiece = std::size_t{64} * 1024;
constexpr std::size_t kLargestPiece = std::size_t{16} * 1024 * 1024;

struct BodyRead {
  GPtr<GInputStream> stream;
  std::optional<std::size_t> declared;
  CallBodyDone done;
  std::vector<unsigned char> bytes;
  std::size_t filled = 0;
};

void fail(const BodyRead& read, const std::string& why) { read.done(Error{"reading the call failed: " + why}); }

void on_piece(GObject* source, GAsyncResult* result, gpointer data);

void read_next(std::unique_ptr<BodyRead> read) {
  // With a declared length, ask for one byte past it: getting none shows the body ends there.
  const std::size_t piece = read->declared ? std::min(kLargestPiece, *read->declared - read->filled + 1)
                                           : std::clamp(read->filled, kFirstPiece, kLargestPiece);
  try {
    read->bytes.resize(read->filled + piece);
  } catch (const std::exception&) {
    return fail(*read, "the body is too large to hold");
  }
  BodyRead* raw = read.release();
  g_input_stream_read_async(raw->stream.get(), raw->bytes.data() + raw->filled, piece, G_PRIORITY_DEFAULT, nullptr,
                            on_piece, raw);
}

void on_piece(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  g_autoptr(GError) error = nullptr;
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (got < 0) return fail(*read, error ? error->message : "unknown error");
  if (got == 0) {
    read->bytes.resize(read->filled);
    if (read->declared && read->filled != *read->declared) return fail(*read, "the body ended early");
    auto done = std::move(read->done);
    return done(std::move(read->bytes));
  }
  read->filled += static_cast<std::size_t>(got);
  if (read->declared && read->filled > *read->declared) return fail(*read, "the body is longer than declared");
  read_next(std::move(read));
}

}  // namespace

void read_call_body(GInputStream* body, std::optional<std::size_t> declared, CallBodyDone done) {
  auto read = std::make_unique<BodyRead>();
  read->stream = GPtr<GInputStream>::ref(body);
  read->declared = declared;
  read->done = std::move(done);
  if (declared) {
    if (*declared >= read->bytes.max_size()) return fail(*read, "the body is too large to hold");
    try {
      read->bytes.reserve(*declared + 1);
    } catch (const std::exception&) {
      return fail(*read, "the body is too large to hold");
    }
  }
  read_next(std::move(read));
}

}  // namespace velmora::gtk

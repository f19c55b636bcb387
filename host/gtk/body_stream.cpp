#include "gtk/body_stream.h"

#include <string>
#include <utility>

#include "gtk/callback_data.h"
#include "gtk/gobject_ptr.h"

namespace velmora::gtk {
namespace {

using ReadDone = bridge::BodyStream::ReadDone;

Result<std::size_t> outcome(gssize got, const GError* error) {
  if (got < 0) return Error{error ? error->message : "unknown error"};
  return static_cast<std::size_t>(got);
}

class GioBodyStream final : public bridge::BodyStream, public std::enable_shared_from_this<GioBodyStream> {
 public:
  explicit GioBodyStream(GInputStream* body) : stream_(GPtr<GInputStream>::ref(body)) {
    if (G_IS_POLLABLE_INPUT_STREAM(body) && g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(body))) {
      pollable_ = G_POLLABLE_INPUT_STREAM(body);
    }
  }

  void read(std::span<unsigned char> into, ReadDone done) override {
    if (!pollable_) {
      g_input_stream_read_async(stream_.get(), into.data(), into.size(), G_PRIORITY_DEFAULT, nullptr, on_read,
                                CallbackData<ReadDone>::give(std::move(done)));
      return;
    }
    g_autoptr(GError) error = nullptr;
    const gssize got = g_pollable_input_stream_read_nonblocking(pollable_, into.data(), into.size(), nullptr, &error);
    if (got < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
      waiting_into_ = into;
      waiting_done_ = std::move(done);
      // The source keeps this stream alive while it waits.
      g_autoptr(GSource) source = g_pollable_input_stream_create_source(pollable_, nullptr);
      g_source_set_callback(source, G_SOURCE_FUNC(on_readable),
                            CallbackData<std::shared_ptr<GioBodyStream>>::give(shared_from_this()),
                            CallbackData<std::shared_ptr<GioBodyStream>>::free);
      waiting_ = g_source_attach(source, nullptr);
      return;
    }
    done(outcome(got, error));
  }

  void stop_waiting() override {
    if (!waiting_) return;
    const auto keep = shared_from_this();  // the source held the last reference, perhaps
    g_source_remove(std::exchange(waiting_, 0));
    std::exchange(waiting_done_, nullptr)(Error{"stopped waiting for the body"});
  }

 private:
  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    const auto done = CallbackData<ReadDone>::take(data);
    g_autoptr(GError) error = nullptr;
    const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    (*done)(outcome(got, error));
  }

  static gboolean on_readable(GObject*, gpointer data) {
    const auto self = CallbackData<std::shared_ptr<GioBodyStream>>::borrow(data);
    self->waiting_ = 0;  // this source ends with this call
    self->read(self->waiting_into_, std::exchange(self->waiting_done_, nullptr));
    return G_SOURCE_REMOVE;
  }

  GPtr<GInputStream> stream_;
  GPollableInputStream* pollable_ = nullptr;  // the same stream, when it can be read without blocking
  guint waiting_ = 0;                         // the source that waits for the body to be readable
  std::span<unsigned char> waiting_into_;
  ReadDone waiting_done_;
};

}  // namespace

std::shared_ptr<bridge::BodyStream> body_stream_of(GInputStream* body) {
  if (!body) return nullptr;
  return std::make_shared<GioBodyStream>(body);
}

}  // namespace velmora::gtk

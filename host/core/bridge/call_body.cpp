#include "bridge/call_body.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "bridge/body_frame.h"
#include "vault/secret.h"

namespace velmora::bridge {
namespace {

constexpr std::size_t kFirstPiece = std::size_t{64} * 1024;
constexpr std::size_t kLargestPiece = std::size_t{16} * 1024 * 1024;

class BodyRead : public std::enable_shared_from_this<BodyRead> {
 public:
  BodyRead(std::shared_ptr<BodyStream> stream, std::optional<std::size_t> declared, CallBodyDone done)
      : stream_(std::move(stream)), frame_(declared), done_(std::move(done)) {}

  void start() {
    if (const auto& declared = frame_.declared()) {
      if (*declared >= bytes_.max_size()) return fail("the body is too large to hold");
      try {
        bytes_.reserve(*declared + 1);
      } catch (const std::exception&) {
        return fail("the body is too large to hold");
      }
    }
    read_next();
  }

 private:
  // Reads piece after piece; a read that completes at once continues this
  // loop rather than calling back into it.
  void read_next() {
    do {
      again_ = false;
      const std::size_t filled = frame_.received();
      const std::size_t piece =
          frame_.next_read(frame_.declared() ? kLargestPiece : std::clamp(filled, kFirstPiece, kLargestPiece));
      try {
        grow(filled + piece);
      } catch (const std::exception&) {
        return fail("the body is too large to hold");
      }
      inside_read_ = true;
      stream_->read({bytes_.data() + filled, piece},
                    [self = shared_from_this()](Result<std::size_t> got) { self->on_piece(std::move(got)); });
      inside_read_ = false;
    } while (again_);
  }

  void on_piece(Result<std::size_t> got) {
    if (!got) return fail(got.error());
    switch (frame_.took(got.value())) {
      case BodyFrame::Step::kEndedEarly:
        return fail(std::string(kBodyEndedEarly));
      case BodyFrame::Step::kTooLong:
        return fail(std::string(kBodyTooLong));
      case BodyFrame::Step::kComplete:
        bytes_.resize(frame_.received());
        return std::exchange(done_, nullptr)(std::move(bytes_));
      case BodyFrame::Step::kMore:
        break;
    }
    if (inside_read_) {
      again_ = true;
    } else {
      read_next();
    }
  }

  // Makes room for `size` bytes. A larger buffer takes the bytes read so far
  // and the old one is wiped before it is freed: a body may carry a password.
  void grow(std::size_t size) {
    if (size > bytes_.capacity()) {
      std::vector<unsigned char> larger;
      larger.reserve(std::max(size, 2 * bytes_.capacity()));
      larger.assign(bytes_.begin(), bytes_.end());
      vault::wipe(bytes_);
      bytes_.swap(larger);
    }
    bytes_.resize(size);
  }

  void fail(const std::string& why) { std::exchange(done_, nullptr)(Error{"reading the call failed: " + why}); }

  std::shared_ptr<BodyStream> stream_;
  BodyFrame frame_;
  CallBodyDone done_;
  std::vector<unsigned char> bytes_;
  bool inside_read_ = false;
  bool again_ = false;
};

}  // namespace

void read_call_body(std::shared_ptr<BodyStream> body, std::optional<std::size_t> declared, CallBodyDone done) {
  std::make_shared<BodyRead>(std::move(body), declared, std::move(done))->start();
}

}  // namespace velmora::bridge

#include "bridge/call_body.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace velmora::bridge {
namespace {

constexpr std::size_t kFirstPiece = std::size_t{64} * 1024;
constexpr std::size_t kLargestPiece = std::size_t{16} * 1024 * 1024;

class BodyRead : public std::enable_shared_from_this<BodyRead> {
 public:
  BodyRead(std::shared_ptr<BodyStream> stream, std::optional<std::size_t> declared, CallBodyDone done)
      : stream_(std::move(stream)), declared_(declared), done_(std::move(done)) {}

  void start() {
    if (declared_) {
      if (*declared_ >= bytes_.max_size()) return fail("the body is too large to hold");
      try {
        bytes_.reserve(*declared_ + 1);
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
      // With a declared length, ask for one byte past it: getting none shows the body ends there.
      const std::size_t piece = declared_ ? std::min(kLargestPiece, *declared_ - filled_ + 1)
                                          : std::clamp(filled_, kFirstPiece, kLargestPiece);
      try {
        bytes_.resize(filled_ + piece);
      } catch (const std::exception&) {
        return fail("the body is too large to hold");
      }
      inside_read_ = true;
      stream_->read({bytes_.data() + filled_, piece},
                    [self = shared_from_this()](Result<std::size_t> got) { self->on_piece(std::move(got)); });
      inside_read_ = false;
    } while (again_);
  }

  void on_piece(Result<std::size_t> got) {
    if (!got) return fail(got.error());
    if (got.value() == 0) {
      bytes_.resize(filled_);
      if (declared_ && filled_ != *declared_) return fail("the body ended early");
      return std::exchange(done_, nullptr)(std::move(bytes_));
    }
    filled_ += got.value();
    if (declared_ && filled_ > *declared_) return fail("the body is longer than declared");
    if (inside_read_) {
      again_ = true;
    } else {
      read_next();
    }
  }

  void fail(const std::string& why) { std::exchange(done_, nullptr)(Error{"reading the call failed: " + why}); }

  std::shared_ptr<BodyStream> stream_;
  std::optional<std::size_t> declared_;
  CallBodyDone done_;
  std::vector<unsigned char> bytes_;
  std::size_t filled_ = 0;
  bool inside_read_ = false;
  bool again_ = false;
};

}  // namespace

void read_call_body(std::shared_ptr<BodyStream> body, std::optional<std::size_t> declared, CallBodyDone done) {
  std::make_shared<BodyRead>(std::move(body), declared, std::move(done))->start();
}

}  // namespace velmora::bridge

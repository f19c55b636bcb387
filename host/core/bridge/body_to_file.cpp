#include "bridge/body_to_file.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "files/file_write.h"

namespace velmora::bridge {

using protocol::ErrorCode;

namespace {

// Large enough that a 100 MB body takes a dozen reads, small enough that the
// pieces in flight stay a small fraction of it.
constexpr std::size_t kPieceSize = std::size_t{8} * 1024 * 1024;
constexpr std::size_t kMostPieces = 3;

// Memory for one piece, left uninitialised: a read fills it.
struct Buffer {
  std::unique_ptr<unsigned char[]> bytes;
  std::size_t capacity = 0;
};

struct Piece {
  Buffer buffer;
  std::size_t size = 0;
};

// Lives on the main loop; at most one worker job runs at a time, and while
// it runs only the job touches `file_`, `job_piece_` and `job_error_`.
class BodyToFile : public std::enable_shared_from_this<BodyToFile> {
 public:
  BodyToFile(BodyToFileRequest request, Responder respond)
      : path_(std::move(request.path)),
        body_(std::move(request.body.stream)),
        declared_(request.body.declared),
        caller_(std::move(request.caller)),
        worker_(std::move(request.worker)),
        respond_(std::move(respond)) {}

  void start() {
    // The new file is opened before any of the body is read: a target that
    // cannot be written is refused with the body untouched.
    run_job(
        [](BodyToFile& self) {
          auto opened = files::FileReplacement::begin(self.path_);
          if (!opened) return self.note_error(opened.error());
          self.file_ = std::move(opened).value();
        },
        [](BodyToFile& self) { self.read_next(); });
  }

 private:
  // Runs `work` on a worker thread (the only code touching `file_` and
  // `job_piece_` meanwhile), then `next` back on the main loop unless the
  // call has failed by then.
  template <class Work, class Next>
  void run_job(Work work, Next next) {
    working_ = true;
    worker_(
        [self = shared_from_this(), work] {
          // No exception may leave the worker thread: it becomes the call's error.
          try {
            work(*self);
          } catch (const std::exception& e) {
            self->note_error(std::string("failed to write bytes to file at path: ") + self->path_ +
                             " with error: " + e.what());
          }
        },
        [self = shared_from_this(), next] {
          self->working_ = false;
          if (self->job_error_) return self->fail(ErrorCode::kIo, *std::exchange(self->job_error_, std::nullopt));
          if (self->failure_) return self->settle();
          next(*self);
        });
  }

  void note_error(std::string text) { job_error_ = std::move(text); }

  // Reads while a piece is free. A read that completes at once (a body WebKit
  // holds in memory) continues this loop, without a trip through the main
  // loop per piece; a body that is not ready yet is waited for.
  void read_next() {
    while (!reading_ && !ended_ && !failure_) {
      if (spare_.empty()) {
        if (pieces_ == kMostPieces) return;  // a write in progress hands one back
        // No piece is larger than the body (and the one byte past it that shows its end).
        const std::size_t capacity = declared_ ? std::min(kPieceSize, *declared_ + 1) : kPieceSize;
        try {
          spare_.push_back(Buffer{std::make_unique_for_overwrite<unsigned char[]>(capacity), capacity});
        } catch (const std::exception&) {
          return fail(ErrorCode::kBadRequest, "reading the call failed: the body is too large to hold");
        }
        ++pieces_;
      }
      reading_piece_ = std::move(spare_.back());
      spare_.pop_back();
      // With a declared length, ask for at most one byte past it: getting none shows the body ends there.
      const std::size_t want =
          std::min(reading_piece_.capacity, declared_ ? *declared_ - received_ + 1 : reading_piece_.capacity);
      reading_ = true;
      inside_read_ = true;
      body_->read({reading_piece_.bytes.get(), want}, [self = shared_from_this()](const Result<std::size_t>& got) {
        self->reading_ = false;
        self->read_done(got);
        if (!self->inside_read_) self->read_next();
      });
      inside_read_ = false;
    }
  }

  // One read's outcome; reading goes on in read_next.
  void read_done(const Result<std::size_t>& outcome) {
    const bool none = !outcome || outcome.value() == 0;
    if (failure_ || none) spare_.push_back(std::move(reading_piece_));
    if (failure_) return settle();
    if (!outcome) return fail(ErrorCode::kBadRequest, "reading the call failed: " + outcome.error());
    const std::size_t got = outcome.value();
    if (got == 0) {
      ended_ = true;
      if (declared_ && received_ != *declared_)
        return fail(ErrorCode::kBadRequest, "reading the call failed: the body ended early");
      return write_next();
    }
    received_ += got;
    if (declared_ && received_ > *declared_) {
      spare_.push_back(std::move(reading_piece_));
      return fail(ErrorCode::kBadRequest, "reading the call failed: the body is longer than declared");
    }
    filled_.push_back(Piece{std::move(reading_piece_), got});
    write_next();
  }

  void write_next() {
    if (working_ || failure_ || filled_.empty()) {
      if (!working_ && !failure_ && ended_) commit();
      return;
    }
    // The last piece goes to disk in the same job as the commit: for the
    // piece that completes a declared body, that means waiting for the read
    // that confirms the end (it comes at once).
    if (filled_.size() == 1 && (ended_ || (declared_ && received_ == *declared_))) {
      if (ended_) commit();
      return;
    }
    job_piece_ = std::move(filled_.front());
    filled_.pop_front();
    run_job(
        [](BodyToFile& self) {
          auto written = self.file_->append({self.job_piece_.buffer.bytes.get(), self.job_piece_.size});
          if (!written) self.note_error(written.error());
        },
        [](BodyToFile& self) {
          self.spare_.push_back(std::move(self.job_piece_.buffer));
          self.write_next();
          self.read_next();
        });
  }

  void commit() {
    // Nobody is left to hear of a write whose window closed while its body arrived.
    if (caller_ && !caller_->alive()) return fail(ErrorCode::kWindowGone, "the calling window is gone", 410);
    job_piece_ = Piece{};
    if (!filled_.empty()) {
      job_piece_ = std::move(filled_.front());
      filled_.pop_front();
    }
    spare_.clear();
    run_job(
        [](BodyToFile& self) {
          if (self.job_piece_.size > 0) {
            auto written = self.file_->append({self.job_piece_.buffer.bytes.get(), self.job_piece_.size});
            if (!written) return self.note_error(written.error());
          }
          auto committed = self.file_->commit();
          if (!committed) self.note_error(committed.error());
        },
        [](BodyToFile& self) {
          self.answer(Reply::value(nullptr));
          // The replaced content's blocks are freed after the answer, off the main loop.
          self.worker_([keep = self.shared_from_this()] { keep->file_.reset(); }, {});
        });
  }

  // The first failure is the answer; it goes out once no read or write is in
  // flight and the new file is gone.
  void fail(ErrorCode code, std::string text, int status = 400) {
    if (!failure_) {
      failure_ = Reply::failure(code, std::move(text), status);
      filled_.clear();
      if (reading_) body_->stop_waiting();  // a body that is not ready yet is not waited for
    }
    settle();
  }

  void settle() {
    if (reading_ || working_ || answered_) return;
    if (!file_) return answer(*failure_);
    // The new file goes before the answer, so the caller never sees it.
    working_ = true;
    worker_([self = shared_from_this()] { self->file_.reset(); },
            [self = shared_from_this()] {
              self->working_ = false;
              self->answer(*self->failure_);
            });
  }

  void answer(const Reply& reply) {
    if (answered_) return;
    answered_ = true;
    respond_(reply);
  }

  const std::string path_;
  const std::shared_ptr<BodyStream> body_;
  const std::optional<std::size_t> declared_;
  const std::shared_ptr<const Window> caller_;
  const Worker worker_;
  Responder respond_;

  std::unique_ptr<files::FileReplacement> file_;
  Piece job_piece_;
  std::optional<std::string> job_error_;

  Buffer reading_piece_;
  std::vector<Buffer> spare_;
  std::deque<Piece> filled_;
  std::size_t pieces_ = 0;
  std::size_t received_ = 0;
  bool reading_ = false;
  bool inside_read_ = false;  // set while body_->read() runs: a read done at once continues read_next's loop
  bool working_ = false;
  bool ended_ = false;
  bool answered_ = false;
  std::optional<Reply> failure_;
};

}  // namespace

void write_body_to_file(BodyToFileRequest request, Responder respond) {
  std::make_shared<BodyToFile>(std::move(request), std::move(respond))->start();
}

}  // namespace velmora::bridge

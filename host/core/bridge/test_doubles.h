// Stand-ins for what the backend gives the core, for the core's tests: a
// window, a body that arrives at once or when the test says, and a worker
// whose jobs run when the test says.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bridge/body_stream.h"
#include "bridge/window.h"
#include "bridge/worker.h"

namespace velmora::bridge::testing {

class FakeWindow final : public Window {
 public:
  const std::string& label() const override { return label_; }
  const std::shared_ptr<files::WritablePaths>& writable_paths() const override { return writable_; }
  const std::shared_ptr<files::NamedFiles>& named_files() const override { return named_; }
  bool alive() const override { return alive_; }
  void send_page_event(const std::string& name, const nlohmann::json& detail) override {
    if (alive_) events_.push_back({name, detail});
  }
  void when_page_ends(std::function<void()> task) override {
    if (!alive_) return task();
    page_end_tasks_.push_back(std::move(task));
  }
  void arm_file_answer(const std::vector<std::string>& paths) override {
    if (alive_) armed_.push_back(paths);
  }
  // The page goes away: the window closes, or (`closing` false) the page reloads.
  void end_page(bool closing = true) {
    if (closing) alive_ = false;
    for (auto& task : std::exchange(page_end_tasks_, {})) task();
  }

  std::string label_ = "main";
  std::shared_ptr<files::WritablePaths> writable_ = std::make_shared<files::WritablePaths>();
  std::shared_ptr<files::NamedFiles> named_ = std::make_shared<files::NamedFiles>();
  bool alive_ = true;
  std::vector<std::pair<std::string, nlohmann::json>> events_;  // what the page was sent
  std::vector<std::vector<std::string>> armed_;                 // the chooser answers armed
  std::vector<std::function<void()>> page_end_tasks_;
};

class FakeBody final : public BodyStream {
 public:
  enum class Pace { kAtOnce, kWhenDelivered };

  FakeBody(std::string bytes, Pace pace, std::size_t most_per_read = std::string::npos)
      : bytes_(std::move(bytes)), pace_(pace), most_per_read_(most_per_read) {}

  void read(std::span<unsigned char> into, ReadDone done) override {
    ++reads_;
    pending_ = Pending{into, std::move(done)};
    if (pace_ == Pace::kAtOnce) deliver();
  }

  void stop_waiting() override {
    if (pace_ != Pace::kWhenDelivered || !pending_) return;
    auto pending = *std::exchange(pending_, std::nullopt);
    pending.done(Error{"stopped waiting"});
  }

  // Answers the read in progress; false when there is none.
  bool deliver() {
    if (!pending_) return false;
    auto pending = *std::exchange(pending_, std::nullopt);
    if (error_at_ && sent_ >= error_at_->first) {
      pending.done(Error{error_at_->second});
      return true;
    }
    std::size_t count = std::min({pending.into.size(), most_per_read_, bytes_.size() - sent_});
    if (error_at_) count = std::min(count, error_at_->first - sent_);
    std::memcpy(pending.into.data(), bytes_.data() + sent_, count);
    sent_ += count;
    pending.done(count);
    return true;
  }

  // From `offset` on, reads fail with `text`.
  void fail_at(std::size_t offset, std::string text) { error_at_ = {offset, std::move(text)}; }

  std::size_t sent() const { return sent_; }
  int reads() const { return reads_; }

 private:
  struct Pending {
    std::span<unsigned char> into;
    ReadDone done;
  };

  std::string bytes_;
  Pace pace_;
  std::size_t most_per_read_;
  std::size_t sent_ = 0;
  int reads_ = 0;
  std::optional<Pending> pending_;
  std::optional<std::pair<std::size_t, std::string>> error_at_;
};

class ManualWorker {
 public:
  Worker worker() {
    return [this](std::function<void()> work, std::function<void()> then) {
      jobs_.push_back({std::move(work), std::move(then)});
    };
  }
  // Runs the oldest job and its continuation; false when there is none.
  bool run_one() {
    if (jobs_.empty()) return false;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    job.first();
    if (job.second) job.second();
    return true;
  }

 private:
  std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs_;
};

}  // namespace velmora::bridge::testing

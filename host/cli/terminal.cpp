#include "cli/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace velmora::cli {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

namespace {

void on_interrupt(int) { g_interrupted.store(true); }

constexpr std::size_t kMaxPasswordBytes = std::size_t{64} * 1024;

enum class LineEnd { kNewline, kEndOfFile, kInterrupted, kFailed, kTooLong };

// Reads up to the first newline (not kept) or the end of the input, one byte
// at a time so nothing after the line is taken from a shared descriptor.
LineEnd read_line(int fd, std::string& line) {
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) {
      if (g_interrupted.load()) return LineEnd::kInterrupted;
      continue;
    }
    if (n < 0) return LineEnd::kFailed;
    if (n == 0) return LineEnd::kEndOfFile;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return LineEnd::kNewline;
    }
    if (line.size() >= kMaxPasswordBytes) return LineEnd::kTooLong;
    line += c;
  }
}

PasswordRead from_line(int fd, Language language) {
  PasswordRead read;
  std::string line;
  switch (read_line(fd, line)) {
    case LineEnd::kInterrupted:
      read.interrupted = true;
      return read;
    case LineEnd::kFailed:
      read.failure = format(words(language, Word::kPasswordUnreadable), std::strerror(errno));
      return read;
    case LineEnd::kTooLong:
      read.failure = format(words(language, Word::kPasswordUnreadable), "> 64 KiB");
      return read;
    case LineEnd::kNewline:
    case LineEnd::kEndOfFile:
      break;
  }
  read.password = std::move(line);
  return read;
}

void say(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// One question on the terminal with echo off; the terminal's settings come
// back however the answer ends.
PasswordRead ask(int tty, std::string_view prompt, Language language) {
  say(tty, prompt);
  termios saved{};
  const bool is_tty = ::tcgetattr(tty, &saved) == 0;
  if (is_tty) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  PasswordRead read = from_line(tty, language);
  if (is_tty) ::tcsetattr(tty, TCSAFLUSH, &saved);
  if (read.interrupted) say(tty, "\n");
  return read;
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void catch_interrupts() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a read of the password returns at once
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
}

PasswordRead password_from_fd(int fd, Language language) { return from_line(fd, language); }

PasswordRead password_from_file(const std::string& path, Language language) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    PasswordRead read;
    read.failure = format(words(language, Word::kPasswordUnreadable), path + ": " + std::strerror(errno));
    return read;
  }
  PasswordRead read = from_line(fd, language);
  ::close(fd);
  return read;
}

PasswordRead password_from_terminal(bool confirm, Language language) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    PasswordRead read;
    read.failure = std::string(words(language, Word::kNoTerminal));
    read.usage_error = true;
    return read;
  }
  PasswordRead first = ask(tty, words(language, Word::kPasswordPrompt), language);
  if (first.password && confirm) {
    PasswordRead again = ask(tty, words(language, Word::kPasswordAgain), language);
    if (!again.password) {
      first = std::move(again);
    } else if (*again.password != *first.password) {
      first.password.reset();
      first.failure = std::string(words(language, Word::kPasswordsDiffer));
    }
  }
  ::close(tty);
  return first;
}

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

ProgressBar::ProgressBar(Language language, bool sealing, bool enabled)
    : language_(language), sealing_(sealing), enabled_(enabled) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::report(const vault::Progress& progress) {
  if (!enabled_) return;
  const std::int64_t now = now_ms();
  const bool last = progress.total > 0 && progress.done == progress.total;
  if (!last && progress.stage != vault::Stage::kDeriving && now - last_ms_ < 100) return;
  last_ms_ = now;
  Word label = Word::kStageDeriving;
  if (progress.stage == vault::Stage::kReading) label = Word::kStageReading;
  if (progress.stage == vault::Stage::kWriting) label = sealing_ ? Word::kStageSealing : Word::kStageOpening;
  constexpr int kWidth = 30;
  std::string line = "\r\x1b[2K" + std::string(words(language_, label));
  if (progress.stage != vault::Stage::kDeriving) {
    const double share = progress.total == 0 ? 1.0 : static_cast<double>(progress.done) / progress.total;
    const int filled = static_cast<int>(share * kWidth);
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(share * 100));
    line += " [" + std::string(filled, '#') + std::string(kWidth - filled, '-') + "] " + percent;
  } else {
    line += "…";
  }
  say(STDERR_FILENO, line);
  drawn_ = true;
}

void ProgressBar::finish() {
  if (drawn_) say(STDERR_FILENO, "\r\x1b[2K");
  drawn_ = false;
}

}  // namespace velmora::cli

// What velmora-cli asks of the terminal and of descriptors: the password
// without echo, or from a descriptor or a file; the progress bar.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/words.h"
#include "vault/job.h"

namespace velmora::cli {

// Set by SIGINT, SIGTERM and SIGHUP; the job stops and leaves nothing behind.
extern std::atomic<bool> g_interrupted;
void catch_interrupts();

struct PasswordRead {
  std::optional<std::string> password;
  std::string failure;       // why there is none (worded), when it was not cancelled
  bool usage_error = false;  // no way to ask for one: exit status 2
  bool interrupted = false;
};

// The first line of descriptor `fd` (its end of line not included).
PasswordRead password_from_fd(int fd, Language language);
PasswordRead password_from_file(const std::string& path, Language language);
// Asks on the controlling terminal with echo off; twice when `confirm`.
PasswordRead password_from_terminal(bool confirm, Language language);

// Draws a bar on standard error when it is a terminal; nothing otherwise.
class ProgressBar {
 public:
  ProgressBar(Language language, bool sealing, bool enabled);
  ~ProgressBar();
  void report(const vault::Progress& progress);
  void finish();

 private:
  Language language_;
  bool sealing_;
  bool enabled_;
  bool drawn_ = false;
  std::int64_t last_ms_ = 0;
};

bool standard_error_is_terminal();

}  // namespace velmora::cli

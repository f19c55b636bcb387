// A window whose page calls the host, as the core sees it: the backend's
// window implements it. A call holds its window until it has answered, so
// the window may close meanwhile; alive() says whether it has.
#pragma once

#include <memory>
#include <string>

#include "files/writable_paths.h"

namespace velmora::bridge {

class Window {
 public:
  virtual ~Window() = default;

  // The window's label from the configuration: what the permission set is granted to.
  virtual const std::string& label() const = 0;
  // The paths this window's page may write; each window has its own.
  virtual const std::shared_ptr<files::WritablePaths>& writable_paths() const = 0;
  // False once the window has closed: its page hears no answer any more.
  virtual bool alive() const = 0;
};

}  // namespace velmora::bridge

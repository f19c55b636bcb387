// A window whose page calls the host, as the core sees it: the backend's
// window implements it. A call holds its window until it has answered, so
// the window may close meanwhile; alive() says whether it has.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "files/named_files.h"
#include "files/writable_paths.h"

namespace velmora::bridge {

class Window {
 public:
  virtual ~Window() = default;

  // The window's label from the configuration: what the permission set is granted to.
  virtual const std::string& label() const = 0;
  // The paths this window's page may write; each window has its own.
  virtual const std::shared_ptr<files::WritablePaths>& writable_paths() const = 0;
  // The files the user named in this window (dropped on it, given to the
  // program for it); only these can be read through the bridge.
  virtual const std::shared_ptr<files::NamedFiles>& named_files() const = 0;
  // False once the window has closed: its page hears no answer any more.
  virtual bool alive() const = 0;
  // Dispatches the DOM event `name` with `detail` on the page's window; does
  // nothing once the window has closed. Main loop only.
  virtual void send_page_event(const std::string& name, const nlohmann::json& detail) = 0;
  // Runs `task` once the page that is showing now is gone: the window closed,
  // or the page was replaced (reloaded, restarted after its process ended).
  // At once when the window has already closed. Main loop only.
  virtual void when_page_ends(std::function<void()> task) = 0;
  // Arms the page's next file-chooser request for several files with no type
  // filter to be answered at once with `paths` (files the user named in this
  // window), so the page gets them as disk-backed Files. Main loop only.
  virtual void arm_file_answer(const std::vector<std::string>& paths) = 0;
};

}  // namespace velmora::bridge

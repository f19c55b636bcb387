// One profile, one owner process. Two processes writing one WebKit profile
// lose IndexedDB transactions and localStorage writes, so the first start
// owns the profile (a lock on a file inside it) and listens on a socket
// beside the lock; a later start asks the owner for one more window and ends.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "gtk/gobject_ptr.h"

namespace velmora::gtk {

class ProfileOwner {
 public:
  enum class Outcome { kOwner, kForwarded, kUnreachable };

  // Claims the profile folder, or hands the start to its owner with what
  // it was asked to open (`launch`: one line of text, empty for a plain start).
  Outcome claim(const std::string& profile_dir, const std::string& launch, std::string& failure);

  // Owner only: from now on each forwarded start calls `open_window` with its `launch`.
  void serve(std::function<void(const std::string& launch)> open_window);
  // Owner only: stop listening and remove the socket (the lock goes with the process).
  void release();

  ~ProfileOwner();

 private:
  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);

  int lock_fd_ = -1;
  std::string socket_path_;
  GPtr<GSocket> socket_;
  GPtr<GSocketService> service_;
  std::function<void(const std::string&)> open_window_;
};

}  // namespace velmora::gtk

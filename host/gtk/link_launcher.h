// Hands an address to the system's default handler.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora::gtk {

class LinkLauncher {
 public:
  virtual ~LinkLauncher() = default;
  // `done` gets nothing on success or the system's error text.
  virtual void launch(GtkWindow* parent, const std::string& url,
                      std::function<void(std::optional<std::string>)> done) = 0;
};

std::shared_ptr<LinkLauncher> make_system_link_launcher();

}  // namespace velmora::gtk

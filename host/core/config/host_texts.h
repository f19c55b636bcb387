// The host's own words, in the interface language ("en" English, anything
// else Italian, the interface's default): the window menu, the titles and
// buttons of the dialogs the host names itself.
#pragma once

#include <string_view>

namespace velmora::config {

enum class HostText {
  kMenuRestore,
  kMenuMinimize,
  kMenuMaximize,
  kMenuClose,
  kSaveTitle,
  kSaveButton,
  kOpenTitle,
  kOpenButton,
  kCancelButton,
};

std::string_view host_text(std::string_view lang, HostText text);

}  // namespace velmora::config

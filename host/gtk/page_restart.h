// What the user is told when a window's page had to be started again because
// its web process ended: in the page's language ("it" or "en"), or in both
// when the page cannot say which.
#pragma once

#include <string>
#include <string_view>

namespace velmora::gtk {

enum class PageEnd { kCrashed, kOutOfMemory, kEnded };

std::string page_restart_message(std::string_view lang, PageEnd why);

}  // namespace velmora::gtk

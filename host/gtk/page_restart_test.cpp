#include "gtk/page_restart.h"

#include <gtest/gtest.h>

namespace velmora::gtk {
namespace {

TEST(PageRestartMessage, InThePagesLanguageOrInBoth) {
  const auto it = page_restart_message("it", PageEnd::kCrashed);
  const auto en = page_restart_message("en", PageEnd::kCrashed);
  EXPECT_TRUE(it.starts_with("La pagina si è arrestata in modo anomalo ed è stata ricaricata.")) << it;
  EXPECT_TRUE(en.starts_with("The page crashed and has been reloaded.")) << en;
  EXPECT_EQ(page_restart_message("en-GB", PageEnd::kCrashed), en);
  EXPECT_EQ(page_restart_message("", PageEnd::kCrashed), it + "\n\n" + en);
  EXPECT_EQ(page_restart_message("de", PageEnd::kCrashed), it + "\n\n" + en);
  EXPECT_NE(page_restart_message("en", PageEnd::kOutOfMemory).find("ran out of memory"), std::string::npos);
}

}  // namespace
}  // namespace velmora::gtk

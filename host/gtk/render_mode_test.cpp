#include "gtk/render_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora::gtk {
namespace {

// GSK_RENDERER as a program launched with `context` would see it.
std::optional<std::string> launched_renderer(GAppLaunchContext* context) {
  g_auto(GStrv) env = g_app_launch_context_get_environment(context);
  const char* value = g_environ_getenv(env, "GSK_RENDERER");
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// Each test runs in its own process (gtest_discover_tests), so the choice
// one test makes does not reach the next.
TEST(RenderModeTest, CpuDrawingChoiceStaysInThisProcess) {
  g_unsetenv("GSK_RENDERER");
  draw_windows_without_gl();
  EXPECT_STREQ(g_getenv("GSK_RENDERER"), "cairo");
  g_autoptr(GAppLaunchContext) context = g_app_launch_context_new();
  keep_renderer_choice_to_this_process(context);
  EXPECT_EQ(launched_renderer(context), std::nullopt);
}

TEST(RenderModeTest, ARendererTheUserChoseIsKeptHereAndForLaunchedPrograms) {
  g_setenv("GSK_RENDERER", "gl", TRUE);
  draw_windows_without_gl();
  EXPECT_STREQ(g_getenv("GSK_RENDERER"), "gl");
  g_autoptr(GAppLaunchContext) context = g_app_launch_context_new();
  keep_renderer_choice_to_this_process(context);
  EXPECT_EQ(launched_renderer(context), std::optional<std::string>("gl"));
}

}  // namespace
}  // namespace velmora::gtk

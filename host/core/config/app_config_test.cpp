#include "config/app_config.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

namespace velmora::embed {
EmbeddedTable fixture_table();
}

namespace velmora::config {
namespace {

TEST(AppConfigTest, ProductIdentityAndWindow) {
  const auto config = build_app_config([] { return make_app_config(embed::fixture_table()); });
  EXPECT_EQ(config.product_name, "velmora");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.identifier, "com.tarnwick.velmora");
  EXPECT_EQ(config.window.label, "main");
  EXPECT_EQ(config.window.title, "velmora");
  EXPECT_EQ(config.window.url, "index.html");
  EXPECT_EQ(config.window.width, 800);
  EXPECT_EQ(config.window.height, 600);
  EXPECT_FALSE(config.window.center);
  EXPECT_TRUE(config.window.resizable);
  EXPECT_TRUE(config.window.decorations);
  EXPECT_TRUE(config.window.page_frame);
  EXPECT_FALSE(config.window.zoom_hotkeys);
  EXPECT_FALSE(config.window.incognito);
  EXPECT_TRUE(config.global_bridge);
  EXPECT_EQ(config.files.size(), embed::fixture_table().size());
}

TEST(AppConfigTest, BuiltOffTheCallingThreadOnAnEightMebibyteStack) {
  const pthread_t caller = pthread_self();
  std::size_t stack = 0;
  bool other_thread = false;
  build_app_config([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    other_thread = !pthread_equal(caller, pthread_self());
    return make_app_config(embed::fixture_table());
  });
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, kConfigThreadStack);
}

TEST(AppConfigDeathTest, FailureInsideTheThreadExitsWith101) {
  EXPECT_EXIT(build_app_config([]() -> AppConfig { throw std::runtime_error("table is broken"); }),
              testing::ExitedWithCode(101), "creating the generated configuration failed: table is broken");
}

TEST(AppConfigDeathTest, TableWithoutStartPageFailsTheBuild) {
  EXPECT_EXIT(build_app_config([] { return make_app_config({}); }), testing::ExitedWithCode(101),
              "creating the generated configuration failed: the embedded files have no /index.html");
}

TEST(AppConfigDeathTest, ThreadThatCannotBeCreatedIsFatal) {
  EXPECT_EXIT(build_app_config([] { return make_app_config(embed::fixture_table()); }, std::size_t{1} << 60),
              testing::ExitedWithCode(101), "unable to create thread with 8MiB stack");
}

}  // namespace
}  // namespace velmora::config

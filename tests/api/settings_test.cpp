/*
 * Checks settings read from the environment: the service URL is trimmed of spaces and trailing
 * slashes, the default is https with no trailing slash, image hosts are lower-cased with blank
 * entries dropped, and there are three default hosts.
 */
#include "util/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quivlet {
namespace {

TEST(Settings, EnvironmentOverridesAndNormalisation) {
  ::setenv("QUIVLET_SERVICE_URL", " http://127.0.0.1:8088// ", 1);
  EXPECT_EQ(util::service_url(), "http://127.0.0.1:8088");
  ::unsetenv("QUIVLET_SERVICE_URL");
  EXPECT_TRUE(util::service_url().starts_with("https://"));
  EXPECT_FALSE(util::service_url().ends_with("/"));
  ::setenv("QUIVLET_IMAGE_HOSTS", "A.example, ,b.example,", 1);
  EXPECT_EQ(util::image_hosts(), (std::vector<std::string>{"a.example", "b.example"}));
  ::unsetenv("QUIVLET_IMAGE_HOSTS");
  EXPECT_EQ(util::image_hosts().size(), 3u);
}

}  // namespace
}  // namespace quivlet

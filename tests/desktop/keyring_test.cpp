// The session key's store in the user's Secret Service, where none is reachable.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "desktop/keyring.h"

namespace quivlet {
namespace {

TEST(SecretServiceKeys, NoSecretServiceMeansNoKeyQuickly) {
  const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::string saved = old ? old : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quivlet-test-bus", 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(desktop::secret_service_key_store()->key(true));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  if (old)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace quivlet

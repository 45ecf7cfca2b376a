// The session key in the user's Secret Service (GNOME Keyring, KWallet's bridge, ...).
// Before any libsecret call the session bus is asked, with a one-second limit, whether a
// provider owns or can activate org.freedesktop.secrets, so a desktop without one costs
// no start-up time.
#include <libsecret/secret.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "desktop/keyring.h"
#include "util/paths.h"

namespace quivlet::desktop {

using api::KeyStore;

namespace {

// One string attribute, "app"; the entry with a null name ends the attribute list.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "com.tovanel.quivlet.SessionKey",
      SECRET_SCHEMA_NONE,
      {{"app", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &s;
}

// The list flag picks the query: a NameHasOwner question with org.freedesktop.secrets as its
// argument, or ListActivatableNames with no argument, scanned for that name.
bool bus_has(GDBusConnection* bus, const char* method, const char* signature, bool list) {
  GError* err = nullptr;
  GVariant* r = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
      list ? nullptr : g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE(signature),
      G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &err);
  if (!r) {
    g_clear_error(&err);
    return false;
  }
  bool found = false;
  if (!list) {
    gboolean owned = FALSE;
    g_variant_get(r, "(b)", &owned);
    found = owned;
  } else {
    GVariantIter* it = nullptr;
    const gchar* name = nullptr;
    g_variant_get(r, "(as)", &it);
    while (g_variant_iter_loop(it, "&s", &name))
      if (std::string_view(name) == "org.freedesktop.secrets") found = true;
    g_variant_iter_free(it);
  }
  g_variant_unref(r);
  return found;
}

bool secret_service_reachable() {
  const char* addr = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  std::error_code ec;
  // With no bus address in the environment and no bus socket in the runtime directory, no session
  // bus can be found, so this returns without trying to connect. The error_code keeps exists()
  // from throwing.
  if ((!addr || !*addr) && !std::filesystem::exists(util::runtime_dir() / "bus", ec)) return false;
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) {
    g_clear_error(&err);
    return false;
  }
  bool ok = bus_has(bus, "NameHasOwner", "(b)", false) ||
            bus_has(bus, "ListActivatableNames", "(as)", true);
  g_object_unref(bus);
  return ok;
}

class SecretServiceKeys final : public KeyStore {
 public:
  Result<std::string> key(bool create) override {
    // The mutex serializes callers, so two first calls cannot both create and store a key.
    std::lock_guard lock(mu_);
    // Once a key is known it is returned with no bus traffic.
    if (!cached_.empty()) return cached_;
    if (!secret_service_reachable()) return fail("no Secret Service is reachable");
    GError* err = nullptr;
    gchar* stored =
        secret_password_lookup_sync(schema(), nullptr, &err, "app", "tovanel-quivlet", nullptr);
    if (err) {
      std::string msg = err->message;
      g_error_free(err);
      return fail("Secret Service: " + msg);
    }
    if (stored) {
      std::string b64 = stored;
      secret_password_free(stored);
      // A 32-byte key is stored as 44 base64 characters. EVP_DecodeBlock counts padding as output
      // bytes, so it returns 33 here; hence the check for at least 32 and the cut to 32 bytes.
      std::string raw(48, '\0');
      int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                              reinterpret_cast<const unsigned char*>(b64.data()),
                              static_cast<int>(b64.size()));
      // A value that does not decode, or decodes shorter, is treated like no stored key.
      if (n >= 32) {
        cached_ = raw.substr(0, 32);
        return cached_;
      }
    }
    // A lookup-only caller never causes a key to be written.
    if (!create) return fail("no session key stored");
    unsigned char fresh[32];
    if (RAND_bytes(fresh, sizeof fresh) != 1) return fail("no random source");
    std::string b64(44, '\0');
    // 32 bytes encode to exactly 44 characters.
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), fresh, sizeof fresh);
    if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                    "Tovanel Quivlet session key", b64.c_str(), nullptr, &err,
                                    "app", "tovanel-quivlet", nullptr)) {
      std::string msg = err ? err->message : "store failed";
      g_clear_error(&err);
      return fail("Secret Service: " + msg);
    }
    // Cached only after the store succeeded, so a failed store leaves nothing cached and the next
    // call tries again.
    cached_.assign(reinterpret_cast<char*>(fresh), sizeof fresh);
    return cached_;
  }

 private:
  std::mutex mu_;
  std::string cached_;
};

}  // namespace

std::shared_ptr<KeyStore> secret_service_key_store() {
  return std::make_shared<SecretServiceKeys>();
}

}  // namespace quivlet::desktop

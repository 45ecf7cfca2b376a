// Protection of "session.json", whose cookie values are session credentials.
//
// Sealed form (written when a Secret Service is reachable):
//
//   "QVSESS1\n" base64( nonce[12] | ciphertext | tag[16] ) "\n"
//
// AES-256-GCM over the plain JSON document, with a random 32-byte key kept in the user's
// Secret Service (libsecret, item attribute app = "tovanel-quivlet"). Without a reachable
// Secret Service the plain JSON form is written with mode 0600. Both forms are accepted
// when read; a file that does not start with the magic line is plain JSON.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "util/error.h"

namespace quivlet::api {

inline constexpr std::string_view kSealedMagic = "QVSESS1\n";

// Where the key lives. key(true) creates and stores a key when none exists.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  virtual Result<std::string> key(bool create) = 0;
};

class SessionProtector {
 public:
  virtual ~SessionProtector() = default;
  // Fails when no protection is available; the caller then writes the plain form.
  virtual Result<std::string> seal(std::string_view plain) = 0;
  virtual Result<std::string> open(std::string_view sealed) = 0;
};

// AES-256-GCM with the key of `keys`. The program's key store is the user's Secret Service
// (desktop/keyring.h); the application wires the two together.
std::shared_ptr<SessionProtector> keyed_protector(std::shared_ptr<KeyStore> keys);

// The cipher itself, for tests: key must be 32 bytes.
Result<std::string> seal_with_key(std::string_view key, std::string_view plain);
Result<std::string> open_with_key(std::string_view key, std::string_view sealed);

}  // namespace quivlet::api

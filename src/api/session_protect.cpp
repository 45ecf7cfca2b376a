/*
 * Seals and opens the session file with AES-256-GCM through OpenSSL. seal_with_key draws a fresh
 * nonce, encrypts, appends the tag, base64-encodes the blob and prefixes kSealedMagic, and
 * open_with_key reverses each step and fails unless the tag verifies. KeyedProtector fetches the
 * key from its KeyStore on every call and fails at once without a store.
 */
#include "api/session_protect.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

namespace quivlet::api {

namespace {

constexpr size_t kNonce = 12, kTag = 16, kKey = 32;

// The output is sized for padded base64, four characters for every three input bytes rounded up (5
// bytes give 8 characters), then cut to the length EVP_EncodeBlock reports.
std::string b64encode(std::string_view in) {
  std::string out(4 * ((in.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Trailing newlines, carriage returns and spaces are dropped first, since the sealed form ends in
// "\n". EVP_DecodeBlock counts "=" positions as zero bytes, so the padding is subtracted: 8
// characters ending in "==" decode to 6 bytes, trimmed to 4.
Result<std::string> b64decode(std::string_view in) {
  while (!in.empty() && (in.back() == '\n' || in.back() == '\r' || in.back() == ' '))
    in.remove_suffix(1);
  if (in.size() % 4 != 0) return fail("bad base64 length");
  std::string out(3 * in.size() / 4, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<int>(in.size()));
  if (n < 0) return fail("bad base64");
  size_t pad = in.ends_with("==") ? 2 : in.ends_with("=") ? 1 : 0;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

class KeyedProtector final : public SessionProtector {
 public:
  explicit KeyedProtector(std::shared_ptr<KeyStore> keys) : keys_(std::move(keys)) {}
  // key(true): the first seal creates and stores the key.
  Result<std::string> seal(std::string_view plain) override {
    if (!keys_) return fail("no key store");
    auto key = keys_->key(true);
    if (!key) return std::unexpected(key.error());
    return seal_with_key(*key, plain);
  }
  Result<std::string> open(std::string_view sealed) override {
    if (!keys_) return fail("no key store");
    // key(false): opening never asks the store to create a key.
    auto key = keys_->key(false);
    if (!key) return std::unexpected(key.error());
    return open_with_key(*key, sealed);
  }

 private:
  std::shared_ptr<KeyStore> keys_;
};

}  // namespace

// The blob holds the nonce (12 bytes), then the ciphertext (as long as plain, since GCM adds
// none), then the tag (16 bytes). A 100-byte document gives a 128-byte blob and 172 base64
// characters, plus the magic line and a final newline.
Result<std::string> seal_with_key(std::string_view key, std::string_view plain) {
  if (key.size() != kKey) return fail("session key has the wrong size");
  unsigned char nonce[kNonce];
  // Each seal gets a fresh nonce, because GCM must never see the same nonce twice under one key.
  if (RAND_bytes(nonce, kNonce) != 1) return fail("no random source");
  std::string blob(reinterpret_cast<char*>(nonce), kNonce);
  blob.resize(kNonce + plain.size() + kTag);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, fin = 0;
  // The && chain stops at the first failing step; the context is freed on both paths before the
  // result is checked.
  bool ok = ctx &&
            EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                               reinterpret_cast<const unsigned char*>(key.data()), nonce) == 1 &&
            EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(blob.data() + kNonce), &len,
                              reinterpret_cast<const unsigned char*>(plain.data()),
                              static_cast<int>(plain.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(blob.data() + kNonce + len),
                                &fin) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTag,
                                blob.data() + kNonce + plain.size()) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return fail("encryption failed");
  return std::string(kSealedMagic) + b64encode(blob) + "\n";
}

Result<std::string> open_with_key(std::string_view key, std::string_view sealed) {
  if (key.size() != kKey) return fail("session key has the wrong size");
  if (!sealed.starts_with(kSealedMagic)) return fail("not a sealed session");
  auto blob = b64decode(sealed.substr(kSealedMagic.size()));
  if (!blob) return std::unexpected(blob.error());
  // The nonce comes from the first 12 bytes and the tag from the last 16, so a 28-byte blob opens
  // to an empty document.
  if (blob->size() < kNonce + kTag) return fail("sealed session is truncated");
  size_t n = blob->size() - kNonce - kTag;
  std::string plain(n, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, fin = 0;
  // The expected tag is set before DecryptFinal, which is where GCM checks it; a wrong key or an
  // altered byte fails there, and plain is not returned.
  bool ok =
      ctx &&
      EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr,
                         reinterpret_cast<const unsigned char*>(key.data()),
                         reinterpret_cast<const unsigned char*>(blob->data())) == 1 &&
      EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len,
                        reinterpret_cast<const unsigned char*>(blob->data() + kNonce),
                        static_cast<int>(n)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTag, blob->data() + kNonce + n) == 1 &&
      EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data() + len), &fin) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return fail("sealed session does not open with this key");
  return plain;
}

std::shared_ptr<SessionProtector> keyed_protector(std::shared_ptr<KeyStore> keys) {
  return std::make_shared<KeyedProtector>(std::move(keys));
}

}  // namespace quivlet::api

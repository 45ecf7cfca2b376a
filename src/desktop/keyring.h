// The session key in the user's Secret Service (libsecret; GNOME Keyring, KWallet's bridge,
// ...), item attribute app = "tovanel-quivlet". Before any libsecret call the session bus is
// asked, with a one-second limit, whether a provider owns or can activate
// org.freedesktop.secrets, so key() fails quickly on a desktop without one.
#pragma once

#include <memory>

#include "api/session_protect.h"

namespace quivlet::desktop {

std::shared_ptr<api::KeyStore> secret_service_key_store();

}  // namespace quivlet::desktop

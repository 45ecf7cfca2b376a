// The loopback image endpoint seen from the application: started before the window shell
// runs, its bootstrap script and redirect answered by the asset server, stopped at quit.
#pragma once

#include "bridge/server.h"

namespace quivlet::app {

// Starts the endpoint (a failure is logged; remote images then stay blank) and points the
// asset server's "/img-stream-base.js" and "/img-stream" at it.
void startImageStream(bridge::ServerHooks& hooks);
void stopImageStream();

}  // namespace quivlet::app

// The object-storage records (version, AI, announcement, backgrounds) and the chat-completions endpoint.
#include "standin_state.h"

namespace quivlet::standin {

void storageRoutes(State&) {}

}  // namespace quivlet::standin

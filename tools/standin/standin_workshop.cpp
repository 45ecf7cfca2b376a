// The workshop proxy namespace.
#include "standin_state.h"

namespace quivlet::standin {

void workshopRoutes(State&) {}

}  // namespace quivlet::standin

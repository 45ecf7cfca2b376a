// Maps, marks, ratings, comments, profiles, pack history, feedback, cloud favourites and filter presets.
#include "standin_state.h"

namespace quivlet::standin {

void communityRoutes(State&) {}

}  // namespace quivlet::standin

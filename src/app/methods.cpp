// The method table: one line per bound method, grouped by area.
#include "app/app.h"
#include "bridge/bind.h"

namespace quivlet {

void register_methods(App& app) {
  MethodTable& t = app.methods;

  // Application core
  bind(t, "Greet", &app, &App::Greet);
}

}  // namespace quivlet

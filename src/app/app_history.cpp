/*
 * Forwards each history call to the app's history store, calling initManagers first when start-up
 * has not yet created the store.
 */
#include "app/app_history.h"

#include "app/app.h"

namespace quivlet::app {

namespace {
history::Store& store(App& app) {
  if (!app.history) app.initManagers();
  return *app.history;
}
}  // namespace

void AddHistory(App& app, const std::string& address) { store(app).Add(address); }
std::vector<history::Entry> GetHistory(App& app) { return store(app).List(); }
void RemoveHistory(App& app, const std::string& address) { store(app).Remove(address); }
void ClearHistory(App& app) { store(app).Clear(); }

}  // namespace quivlet::app

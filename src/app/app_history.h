// Bound methods of the connection history (history/store.h).
#pragma once

#include <string>
#include <vector>

#include "history/store.h"

namespace quivlet::app {

class App;

void AddHistory(App& app, const std::string& address);
std::vector<history::Entry> GetHistory(App& app);
void RemoveHistory(App& app, const std::string& address);
void ClearHistory(App& app);

}  // namespace quivlet::app

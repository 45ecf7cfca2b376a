// Bound method of the workshop text translation.
#pragma once

#include <map>
#include <string>

#include "translate/translate.h"
#include "util/error.h"

namespace quivlet::app {

class App;

// texts: {"key": "source text", …} → {"key": "translation", …}, with "translate:chunk"
// {"key", "delta"} and "translate:done" {"key", "text"} events while it runs.
Result<translate::TranslateResult> WorkshopTranslate(
    App& app, const std::map<std::string, std::string>& texts);

}  // namespace quivlet::app

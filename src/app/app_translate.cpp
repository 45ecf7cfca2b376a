/*
 * Runs the workshop translation with the system environment, sending its events out through the
 * app's module event channel.
 */
#include "app/app_translate.h"

#include "app/app.h"

namespace quivlet::app {

Result<translate::TranslateResult> WorkshopTranslate(
    App& app, const std::map<std::string, std::string>& texts) {
  translate::TranslateEnv env = translate::systemTranslateEnv();
  env.emit = [&app](const std::string& name, const nlohmann::json& payload) {
    app.emitModuleEvent(name, payload);
  };
  return translate::WorkshopTranslate(env, texts);
}

}  // namespace quivlet::app

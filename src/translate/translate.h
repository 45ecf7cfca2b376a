// Workshop text translation: each text of a call is translated by the configured
// chat-completions service, streamed back as "translate:chunk" {"key", "delta"} events
// and closed by one "translate:done" {"key", "text"} event per key (the translation, or
// the source text when that key failed).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "net/http.h"
#include "translate/config.h"
#include "util/error.h"

namespace quivlet::translate {

using TranslateResult = std::map<std::string, std::string>;  // key → translation

inline constexpr int kMaxParallel = 20;

struct TranslateEnv {
  std::shared_ptr<net::HttpTransport> transport;
  std::string configURL;  // the ai-config.json record
  AIConfigCache* cache = nullptr;
  // Emits an event to the interface; may be called from several threads at once.
  std::function<void(const std::string& name, const nlohmann::json& payload)> emit;
};
// The real transport, the object-storage record and the process-wide cache (emit unset).
TranslateEnv systemTranslateEnv();

// Errors: the configuration's, "翻译功能未开启", "AI配置不完整"; for one key its
// translation error; for several keys "全部翻译失败" when none succeeded (keys that failed
// are otherwise simply absent from the result).
Result<TranslateResult> WorkshopTranslate(const TranslateEnv& env,
                                          const std::map<std::string, std::string>& texts);

}  // namespace quivlet::translate

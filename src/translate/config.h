// The translation service's configuration, a JSON record on the object-storage endpoint
// (QUIVLET_UPDATE_URL + "/Tovanel_Quivlet/ai-config.json"):
//
//   {"enabled": true, "api_base_url": "https://…/v1", "api_key": "…",
//    "model": "…", "translate_prompt": ""}
//
// Fetched at run time and cached for 10 minutes. The access key is deployment data: it is
// sent to the service as a bearer token and never written to the log.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include "net/http.h"
#include "util/error.h"

namespace quivlet::translate {

struct aiConfig {
  bool Enabled = false;         // "enabled"
  std::string APIBaseURL;       // "api_base_url"; "/chat/completions" is appended
  std::string APIKey;           // "api_key"
  std::string Model;            // "model"
  std::string TranslatePrompt;  // "translate_prompt"; empty: the built-in prompt
};

// Decodes the record. Errors name the field that has the wrong type.
Result<aiConfig> parseAIConfig(std::string_view body);

// The process-wide cache (one per process; tests make their own).
class AIConfigCache {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit AIConfigCache(Clock now = nullptr);

  // A configuration fetched less than 600 s ago, or a fresh fetch of url. A failed fetch
  // leaves the cache as it was. Errors: "获取AI配置失败: %w", "获取AI配置返回 HTTP %d",
  // "读取AI配置失败: %w", "解析AI配置失败: %w".
  Result<aiConfig> fetchAIConfig(net::HttpTransport& transport, const std::string& url);

 private:
  Clock now_;
  std::shared_mutex mu_;
  std::optional<aiConfig> cached_;
  std::chrono::steady_clock::time_point fetched_{};
};

AIConfigCache& processAIConfigCache();

}  // namespace quivlet::translate

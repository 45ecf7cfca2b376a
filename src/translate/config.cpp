/*
 * Turns the JSON configuration record into an aiConfig and keeps the last good one for ten
 * minutes. fetchAIConfig serves the cached value under a shared lock while it is fresh. Otherwise
 * it downloads at most 1 MiB, sorts transport and status failures into errors, and decodes the
 * body with parseAIConfig. Only after that does it replace the cache under an exclusive lock; the
 * injected clock lets tests move time.
 */
#include "translate/config.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace quivlet::translate {

namespace {

constexpr auto kCacheAge = std::chrono::seconds(600);
constexpr auto kFetchTimeout = std::chrono::seconds(15);
constexpr size_t kMaxConfigBytes = 1048576;

// A missing or null key leaves out at its default, so {} yields a disabled configuration.
// want_bool picks the accepted JSON type: {"enabled": "yes"} fails with cannot unmarshal string
// into field "enabled" of type bool.
template <class T>
Result<void> field(const nlohmann::json& j, const char* key, T& out, bool want_bool) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (want_bool ? !it->is_boolean() : !it->is_string())
    return fail(fmt::format("json: cannot unmarshal {} into field \"{}\" of type {}",
                            it->type_name(), key, want_bool ? "bool" : "string"));
  out = it->template get<T>();
  return {};
}

}  // namespace

Result<aiConfig> parseAIConfig(std::string_view body) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  if (!j.is_object())
    return fail(fmt::format("json: cannot unmarshal {} into the configuration", j.type_name()));
  aiConfig c;
  // All five calls run before the loop, so later fields are still assigned, but the error returned
  // is the first one in this order.
  for (auto r :
       {field(j, "enabled", c.Enabled, true), field(j, "api_base_url", c.APIBaseURL, false),
        field(j, "api_key", c.APIKey, false), field(j, "model", c.Model, false),
        field(j, "translate_prompt", c.TranslatePrompt, false)})
    if (!r) return std::unexpected(r.error());
  return c;
}

AIConfigCache::AIConfigCache(Clock now)
    : now_(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); })) {}

Result<aiConfig> AIConfigCache::fetchAIConfig(net::HttpTransport& transport,
                                              const std::string& url) {
  {
    std::shared_lock lock(mu_);
    if (cached_ && now_() - fetched_ < kCacheAge) return *cached_;
  }
  net::HttpRequest req;
  req.url = url;
  req.timeout = kFetchTimeout;
  std::string body;
  bool truncated = false;
  // Keeps at most kMaxConfigBytes. With 1048000 bytes held and a 1000-byte chunk, room is 576;
  // those 576 bytes are kept and the transfer is stopped.
  req.on_body = [&](std::string_view chunk) {
    size_t room = kMaxConfigBytes - body.size();
    body.append(chunk.substr(0, room));
    if (chunk.size() >= room) {
      truncated = true;  // the rest is not read
      return false;
    }
    return true;
  };
  auto res = transport.send(req);
  // An abort caused by the size cap is not a transport failure, so the capped body still goes to
  // the parser.
  if (!res && !(truncated && res.error().kind == net::HttpFailure::kAborted)) {
    const net::HttpError& e = res.error();
    bool answered = e.status != 0;
    if (answered && e.status != 200) return fail(fmt::format("获取AI配置返回 HTTP {}", e.status));
    if (answered) return fail("读取AI配置失败: " + e.message);
    return fail("获取AI配置失败: " + e.message);
  }
  if (res && res->status != 200) return fail(fmt::format("获取AI配置返回 HTTP {}", res->status));
  auto cfg = parseAIConfig(body);
  if (!cfg) return fail_wrap("解析AI配置失败: ", cfg.error());
  std::unique_lock lock(mu_);
  cached_ = *cfg;
  fetched_ = now_();
  return *cfg;
}

AIConfigCache& processAIConfigCache() {
  static AIConfigCache cache;
  return cache;
}

}  // namespace quivlet::translate

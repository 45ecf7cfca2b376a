/*
 * Runs a translation call end to end. It fetches and checks the service configuration and picks
 * the prompt. It then translates one key inline, or several keys on one thread each with at most
 * kMaxParallel requests at a time. Every key emits its chunk events and one done event through
 * translateKey, and successful translations are collected into the result map.
 */
#include "translate/translate.h"

#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "translate/stream.h"
#include "util/log.h"
#include "util/settings.h"

namespace quivlet::translate {

TranslateEnv systemTranslateEnv() {
  TranslateEnv env;
  env.transport = net::default_transport();
  env.configURL = util::update_url() + "/Tovanel_Quivlet/ai-config.json";
  env.cache = &processAIConfigCache();
  return env;
}

namespace {

// Translates one key, emitting its chunks and its done event.
Result<std::string> translateKey(const TranslateEnv& env, const aiConfig& cfg,
                                 const std::string& prompt, const std::string& key,
                                 const std::string& text) {
  // Each delta becomes a translate:chunk event. On failure the error is logged with its key, and
  // the done event carries the source text.
  auto r = translateStreamSingle(*env.transport, cfg, prompt, text, [&](const std::string& delta) {
    if (env.emit) env.emit("translate:chunk", nlohmann::json{{"key", key}, {"delta", delta}});
  });
  if (!r) util::logf("[translate] {}: {}", key, r.error().message);
  if (env.emit) env.emit("translate:done", nlohmann::json{{"key", key}, {"text", r ? *r : text}});
  return r;
}

}  // namespace

Result<TranslateResult> WorkshopTranslate(const TranslateEnv& env,
                                          const std::map<std::string, std::string>& texts) {
  // An empty request returns an empty map without fetching the configuration.
  if (texts.empty()) return TranslateResult{};
  AIConfigCache& cache = env.cache ? *env.cache : processAIConfigCache();
  auto cfg = cache.fetchAIConfig(*env.transport, env.configURL);
  if (!cfg) return std::unexpected(cfg.error());
  if (!cfg->Enabled) return fail("翻译功能未开启");
  if (cfg->APIKey.empty() || cfg->APIBaseURL.empty() || cfg->Model.empty())
    return fail("AI配置不完整");
  const std::string prompt = cfg->TranslatePrompt.empty() ? kBuiltinPrompt : cfg->TranslatePrompt;

  if (texts.size() == 1) {
    const auto& [key, text] = *texts.begin();
    auto r = translateKey(env, *cfg, prompt, key, text);
    if (!r) return std::unexpected(r.error());
    return TranslateResult{{key, *r}};
  }

  TranslateResult result;
  std::mutex result_mu;
  // All threads start at once, and the semaphore lets at most 20 of them into translateKey at a
  // time.
  std::counting_semaphore<kMaxParallel> gate(kMaxParallel);
  std::vector<std::thread> tasks;
  tasks.reserve(texts.size());
  for (const auto& [key, text] : texts) {
    // key and text are copied into each thread. The locals captured by reference stay valid
    // because every thread is joined before the function returns.
    tasks.emplace_back([&, key = key, text = text] {
      gate.acquire();
      auto r = translateKey(env, *cfg, prompt, key, text);
      gate.release();
      // An empty translation is left out. A key whose text is "" is answered unchanged, so it is
      // absent from the result.
      if (r && !r->empty()) {
        std::lock_guard lock(result_mu);
        result[key] = *r;
      }
    });
  }
  for (std::thread& t : tasks) t.join();
  if (result.empty()) return fail("全部翻译失败");
  return result;
}

}  // namespace quivlet::translate

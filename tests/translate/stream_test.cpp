// Translation against a chat-completions server on loopback whose answers take every
// shape the reader must handle, chosen by the text sent.
#include "translate/stream.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>

#include "net/loopback_server.h"
#include "app/events_catalogue.h"
#include "translate/translate.h"

namespace quivlet::translate {
namespace {

using json = nlohmann::json;

// Builds one server-sent event carrying a content delta; finish_reason is the given string when
// one is passed, and null otherwise.
std::string delta(const std::string& text, const char* finish = nullptr) {
  json c = {{"delta", {{"content", text}}}, {"finish_reason", finish ? json(finish) : json()}};
  return "data: " + json{{"choices", json::array({c})}}.dump() + "\n\n";
}

// A chat-completions server on loopback that answers by the user text of each request. It counts
// config fetches and requests, keeps the last body and Authorization header, and tracks the most
// requests handled at once; setConfig writes the JSON that the config route serves.
class ChatServer {
 public:
  ChatServer() {
    auto& s = server_.server();
    // Forty worker threads, so that up to forty requests can be handled at the same time and the
    // server is not what caps the concurrency AtMostTwentyAtOnce measures.
    s.new_task_queue = [] { return new httplib::ThreadPool(40); };
    s.Get("/Tovanel_Quivlet/ai-config.json", [this](const httplib::Request&, httplib::Response& r) {
      ++config_fetches;
      std::lock_guard lock(mu);
      r.status = config_status;
      r.set_content(config, "application/json");
    });
    s.Post("/v1/chat/completions", [this](const httplib::Request& q, httplib::Response& r) {
      // in_flight counts this request, and the loop raises max_in_flight to now unless it already
      // holds more, because a failed compare_exchange_weak reloads seen: with max 3 and now 5 it
      // stores 5, but if another handler stored 6 first, seen becomes 6 and the loop stops.
      int now = ++in_flight;
      for (int seen = max_in_flight.load();
           now > seen && !max_in_flight.compare_exchange_weak(seen, now);) {
      }
      ++requests;
      {
        std::lock_guard lock(mu);
        last_body = q.body;
        last_auth = q.get_header_value("Authorization");
      }
      // Index 0 is the system prompt and index 1 the user text, as
      // RequestShapeAndNoRequestForBlankText checks, so the text to translate picks the answer.
      answer(json::parse(q.body)["messages"][1]["content"].get<std::string>(), r);
      --in_flight;
    });
    base = server_.start();
    setConfig(true, base + "/v1", "sk-test-key", "test-model");
  }

  void setConfig(bool enabled, const std::string& api, const std::string& key,
                 const std::string& model) {
    std::lock_guard lock(mu);
    config = json{
        {"enabled", enabled},
        {"api_base_url", api},
        {"api_key", key},
        {"model", model},
        {"translate_prompt",
         ""}}.dump();
  }

  // Builds a TranslateEnv aimed at this server's config route with the given cache. emit is set
  // only when an event list is passed, and then it also needs events_mu; each event must be in the
  // catalogue and is stored as {event, payload} under the lock, because keys are translated on
  // several threads.
  TranslateEnv env(AIConfigCache& cache, std::vector<json>* events = nullptr,
                   std::mutex* events_mu = nullptr) {
    TranslateEnv e;
    e.transport = net::default_transport();
    e.configURL = base + "/Tovanel_Quivlet/ai-config.json";
    e.cache = &cache;
    if (events)
      e.emit = [events, events_mu](const std::string& name, const json& payload) {
        EXPECT_TRUE(quivlet::app::events::covers(name)) << name << " is missing from the event catalogue";
        std::lock_guard lock(*events_mu);
        events->push_back(json{{"event", name}, {"payload", payload}});
      };
    return e;
  }

  std::string base;
  std::mutex mu;
  std::string config;
  int config_status = 200;
  std::atomic<int> config_fetches{0}, requests{0}, in_flight{0}, max_in_flight{0};
  std::string last_body, last_auth;

 private:
  // Maps each test text to a reply; any other text is echoed behind a fixed prefix, which gives
  // expected translations such as the one for "maps".
  static void answer(const std::string& text, httplib::Response& r) {
    std::string body;
    if (text == "hello world") {
      body = delta("你好") + delta("，世界") + delta("", "stop") + "data: [DONE]\n\n";
    } else if (text == "no done") {
      // A keep-alive comment line comes first. The reply ends at the delta whose finish_reason is
      // stop, so the later deltas never show up, including the last one, which has no blank line
      // after it.
      body = ": keep-alive\n\n" + delta("没有") + delta("结束", "stop") + delta("多余") +
             "data: {\"choices\": [{\"delta\": {\"content\": \"更多\"}}]}\n";
    } else if (text == "skip bad lines") {
      // A line that is not JSON and a JSON array are both skipped without ending the stream.
      body = "data: {not json\n\ndata: [1,2]\n\n" + delta("好") + "data: [DONE]\n\n";
    } else if (text == "error object") {
      // An error object after a delta: the delta has already been passed on, yet the call fails
      // with the server's message.
      body = delta("部分") +
             "data: {\"error\": {\"message\": \"quota exceeded\"}}\n\ndata: [DONE]\n\n";
    } else if (text == "plain error") {
      // A plain JSON error body instead of a stream; its message becomes the error.
      body = "{\"error\": {\"message\": \"invalid api key\", \"type\": \"auth\"}}";
    } else if (text == "plain text") {
      body = "<html>bad gateway</html>";
    } else if (text == "meta strong") {
      body = delta("请发送需要翻译的内容") + "data: [DONE]\n\n";
    } else if (text == "meta weak pair") {
      body = delta("请提供原文，") + delta("没有英文") + "data: [DONE]\n\n";
    } else if (text == "meta weak single") {
      body = delta("请提供") + "data: [DONE]\n\n";
    } else if (text == "empty reply") {
      // Only blanks, which the reader treats like talk about the request and answers with the
      // source text.
      body = delta("  ") + "data: [DONE]\n\n";
    } else if (text == "http 401") {
      // A non-success status; the error then quotes the status and the body.
      r.status = 401;
      r.set_content("{\"error\":\"unauthorized\"}", "application/json");
      return;
    } else if (text == "slow") {
      // Holds the request open for 300 ms so that parallel requests overlap in AtMostTwentyAtOnce.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      body = delta("慢") + "data: [DONE]\n\n";
    } else {
      body = delta("译:" + text) + "data: [DONE]\n\n";
    }
    r.set_content(body, "text/event-stream");
  }

  quivlet::testing::LoopbackServer server_;
};

aiConfig configFor(const ChatServer& s) {
  return aiConfig{true, s.base + "/v1", "sk-test-key", "test-model", ""};
}

// When the reply is talk about the request or is blank, the call succeeds with the text that was
// sent, not the reply, and the deltas are still passed on as they came; a single weak phrase
// counts as a translation.
TEST(TranslateStream, EveryShapeOfAnswer) {
  ChatServer s;
  struct Case {
    std::string text;
    std::string result;  // translation, or the error message when `error`
    bool error;
    std::vector<std::string> deltas;
  } cases[] = {
      {"hello world", "你好，世界", false, {"你好", "，世界"}},
      {"no done", "没有结束", false, {"没有", "结束"}},
      {"skip bad lines", "好", false, {"好"}},
      {"error object", "翻译服务报错: quota exceeded", true, {"部分"}},
      {"plain error", "翻译服务报错: invalid api key", true, {}},
      {"plain text", "翻译服务未返回流式数据（响应格式异常）", true, {}},
      {"meta strong", "meta strong", false, {"请发送需要翻译的内容"}},
      {"meta weak pair", "meta weak pair", false, {"请提供原文，", "没有英文"}},
      {"meta weak single", "请提供", false, {"请提供"}},
      {"empty reply", "empty reply", false, {"  "}},
      {"http 401", "翻译服务返回 HTTP 401: {\"error\":\"unauthorized\"}", true, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> deltas;
    auto r = translateStreamSingle(*net::default_transport(), configFor(s), kBuiltinPrompt, c.text,
                                   [&](const std::string& d) { deltas.push_back(d); });
    if (c.error) {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().message, c.result) << c.text;
    } else {
      ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().message;
      EXPECT_EQ(*r, c.result) << c.text;
    }
    EXPECT_EQ(deltas, c.deltas) << c.text;
  }
}

TEST(TranslateStream, RequestShapeAndNoRequestForBlankText) {
  ChatServer s;
  auto r = translateStreamSingle(*net::default_transport(), configFor(s), "PROMPT", "hello world",
                                 nullptr);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(s.last_auth, "Bearer sk-test-key");
  // The body is compact JSON with keys in sorted order: the system prompt, then the user text, the
  // model, streaming on and temperature 0.3; the key goes in a Bearer header.
  EXPECT_EQ(
      s.last_body,
      R"({"messages":[{"content":"PROMPT","role":"system"},{"content":"hello world","role":"user"}],)"
      R"("model":"test-model","stream":true,"temperature":0.3})");

  // Text made only of blanks comes back unchanged, and no request reaches the server.
  int before = s.requests.load();
  auto blank =
      translateStreamSingle(*net::default_transport(), configFor(s), "P", " \n\t ", nullptr);
  ASSERT_TRUE(blank.has_value());
  EXPECT_EQ(*blank, " \n\t ");
  EXPECT_EQ(s.requests.load(), before);

  aiConfig closed = configFor(s);
  // Nothing listens on port 1 of loopback, so the connection fails and the message carries the
  // request-failure prefix.
  closed.APIBaseURL = "http://127.0.0.1:1/v1";
  auto down = translateStreamSingle(*net::default_transport(), closed, "P", "hello", nullptr);
  ASSERT_FALSE(down.has_value());
  EXPECT_TRUE(down.error().message.starts_with("请求翻译服务失败: ")) << down.error().message;
  // A base URL that cannot be parsed fails before any connection, under a different prefix.
  closed.APIBaseURL = "no host here";
  EXPECT_TRUE(translateStreamSingle(*net::default_transport(), closed, "P", "hello", nullptr)
                  .error()
                  .message.starts_with("创建请求失败: "));
}

// A failed key is left out of the result while the call as a whole succeeds. Its done event still
// carries the source text, and the chunk events for a key add up to its final translation.
TEST(WorkshopTranslate, ThreeKeysOneFails) {
  ChatServer s;
  AIConfigCache cache;
  std::vector<json> events;
  std::mutex mu;
  auto r = WorkshopTranslate(
      s.env(cache, &events, &mu),
      {{"title", "hello world"}, {"description", "error object"}, {"tags", "maps"}});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(*r, (TranslateResult{{"title", "你好，世界"}, {"tags", "译:maps"}}));
  std::map<std::string, std::string> done;
  std::string title_chunks;
  for (const json& e : events) {
    if (e["event"] == "translate:done") done[e["payload"]["key"]] = e["payload"]["text"];
    if (e["event"] == "translate:chunk" && e["payload"]["key"] == "title")
      title_chunks += e["payload"]["delta"].get<std::string>();
  }
  EXPECT_EQ(done,
            (std::map<std::string, std::string>{
                {"title", "你好，世界"}, {"description", "error object"}, {"tags", "译:maps"}}));
  EXPECT_EQ(title_chunks, "你好，世界");
}

TEST(WorkshopTranslate, SingleKeysAndWholeFailures) {
  ChatServer s;
  AIConfigCache cache;
  std::vector<json> events;
  std::mutex mu;
  // No texts: the result is empty, and the config is not fetched.
  EXPECT_TRUE(WorkshopTranslate(s.env(cache), {})->empty());
  EXPECT_EQ(s.config_fetches.load(), 0);

  // A blank value is returned as it is and gets its done event, with no request sent.
  auto blank = WorkshopTranslate(s.env(cache, &events, &mu), {{"title", "   "}});
  ASSERT_TRUE(blank.has_value());
  EXPECT_EQ(*blank, (TranslateResult{{"title", "   "}}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0],
            (json{{"event", "translate:done"}, {"payload", {{"key", "title"}, {"text", "   "}}}}));
  EXPECT_EQ(s.requests.load(), 0);

  events.clear();
  // With one key, that key's failure is the whole call's failure and message, and a done event
  // still carries the source text.
  auto one = WorkshopTranslate(s.env(cache, &events, &mu), {{"description", "plain error"}});
  ASSERT_FALSE(one.has_value());
  EXPECT_EQ(one.error().message, "翻译服务报错: invalid api key");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"]["text"], "plain error");

  // When every key fails, the message names neither server error.
  auto all = WorkshopTranslate(s.env(cache), {{"a", "plain error"}, {"b", "http 401"}});
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error().message, "全部翻译失败");
  EXPECT_EQ(s.config_fetches.load(), 1);  // cached across the calls
}

TEST(WorkshopTranslate, AtMostTwentyAtOnce) {
  ChatServer s;
  AIConfigCache cache;
  std::map<std::string, std::string> texts;
  for (int i = 0; i < 30; ++i) texts["k" + std::to_string(i)] = "slow";
  // Thirty slow requests: the most handled at once must not pass kMaxParallel, and a count above
  // one shows that they do run in parallel.
  auto r = WorkshopTranslate(s.env(cache), texts);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->size(), 30u);
  EXPECT_LE(s.max_in_flight.load(), kMaxParallel);
  EXPECT_GT(s.max_in_flight.load(), 1);
}

TEST(AIConfig, CacheAndErrors) {
  ChatServer s;
  auto now = std::chrono::steady_clock::now();
  // The cache reads time from this clock, so the test moves time without waiting: at 599 seconds
  // the first answer is still used, and at 601 it has expired and a new fetch is made.
  AIConfigCache cache([&] { return now; });
  auto env = s.env(cache);
  ASSERT_TRUE(cache.fetchAIConfig(*env.transport, env.configURL).has_value());
  now += std::chrono::seconds(599);
  ASSERT_TRUE(cache.fetchAIConfig(*env.transport, env.configURL).has_value());
  EXPECT_EQ(s.config_fetches.load(), 1);
  now += std::chrono::seconds(2);
  s.config_status = 500;
  auto expired = cache.fetchAIConfig(*env.transport, env.configURL);
  ASSERT_FALSE(expired.has_value());  // an expired cache is no fallback
  EXPECT_EQ(expired.error().message, "获取AI配置返回 HTTP 500");
  s.config_status = 200;

  struct Case {
    std::string config;
    std::string message;
  } cases[] = {
      {"{broken", "解析AI配置失败: "},
      {R"({"enabled": "yes"})", "解析AI配置失败: "},
      {R"({"enabled": false, "api_base_url": "x", "api_key": "k", "model": "m"})",
       "翻译功能未开启"},
      {R"({"enabled": true, "api_base_url": "x", "api_key": "", "model": "m"})", "AI配置不完整"},
      {R"({"enabled": true, "api_base_url": "", "api_key": "k", "model": "m"})", "AI配置不完整"},
      {R"({"enabled": true, "api_base_url": "x", "api_key": "k"})", "AI配置不完整"},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard lock(s.mu);
      s.config = c.config;
    }
    // A fresh cache for each case, so that each broken config is really fetched instead of being
    // served from an earlier case.
    AIConfigCache fresh;
    auto r = WorkshopTranslate(s.env(fresh), {{"t", "hello"}});
    ASSERT_FALSE(r.has_value()) << c.config;
    EXPECT_TRUE(r.error().message.starts_with(c.message)) << r.error().message;
  }
  AIConfigCache unreachable;
  auto down = unreachable.fetchAIConfig(*env.transport, "http://127.0.0.1:1/ai-config.json");
  ASSERT_FALSE(down.has_value());
  EXPECT_TRUE(down.error().message.starts_with("获取AI配置失败: ")) << down.error().message;
}

}  // namespace
}  // namespace quivlet::translate

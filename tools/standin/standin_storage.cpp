// The object-storage records (version, AI, announcement, backgrounds) and the chat-completions
// endpoint.
//
//   GET  /storage/Tovanel_Quivlet/<name>.json   a record from data/storage (or set through PUT)
//   PUT  /__standin/storage/Tovanel_Quivlet/<name>.json   replaces a record (JSON body) → 204
//   GET  /storage/releases/<file>, /storage/images/<file>, /storage/maps/<file>   files from
//        data/storage (maps/: map packages, written by maps/make_packages.py)
//   POST /v1/chat/completions                   streamed chat completions (server-sent events)
//
// In records "{{self}}" becomes this server's address and "{{sha256:<file under storage>}}"
// that file's digest. The chat endpoint wants "Authorization: Bearer <api_key of the AI
// record>" and answers with a pretend translation ("【译】" + text) streamed word by word.
// Markers in the text make it misbehave: "[standin:error]" (an error object inside the
// stream), "[standin:plain-error]" (status 200 with a plain JSON error instead of a
// stream), "[standin:no-done]" (finish_reason "stop" and no "[DONE]"), "[standin:meta]"
// (a reply that asks for the text instead of translating), "[standin:http-500]".
#include <openssl/evp.h>

#include <fstream>
#include <sstream>

#include "standin_state.h"

namespace quivlet::standin {

namespace {

bool safeName(const std::string& name) {
  return !name.empty() && name.find("..") == std::string::npos &&
         name.find('/') == std::string::npos;
}

std::string fileSha256(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return "";
  std::string data((std::istreambuf_iterator<char>(in)), {});
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  return hexOf(md, len);
}

// Fills the placeholders of a record's text.
std::string expand(std::string text, const std::string& self, const fs::path& storage) {
  for (size_t at; (at = text.find("{{self}}")) != std::string::npos;) text.replace(at, 8, self);
  for (size_t at; (at = text.find("{{sha256:")) != std::string::npos;) {
    size_t end = text.find("}}", at);
    if (end == std::string::npos) break;
    std::string rel = text.substr(at + 9, end - at - 9);
    std::string digest = rel.find("..") == std::string::npos ? fileSha256(storage / rel) : "";
    text.replace(at, end + 2 - at, digest);
  }
  return text;
}

void sendFile(httplib::Response& r, const fs::path& p, const char* type) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return wpError(r, 404, "not_found", "NoSuchKey");
  std::string data((std::istreambuf_iterator<char>(in)), {});
  r.set_header("Access-Control-Allow-Origin", "*");
  r.set_content(data, type);
}

std::string sse(const json& event) { return "data: " + event.dump() + "\n\n"; }

json deltaEvent(const std::string& text, const char* finish = nullptr) {
  return json{{"id", "chatcmpl-standin"},
              {"object", "chat.completion.chunk"},
              {"choices", json::array({json{{"index", 0},
                                            {"delta", {{"content", text}}},
                                            {"finish_reason", finish ? json(finish) : json()}}})}};
}

// The pretend translation in pieces: "【译】" and then the text word by word.
std::vector<std::string> pieces(const std::string& text) {
  std::vector<std::string> out{"【译】"};
  std::string cur;
  for (char c : text) {
    cur.push_back(c);
    if (c == ' ' || c == '\n') {
      out.push_back(std::move(cur));
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

void chatRoute(State& s) {
  s.server.Post("/v1/chat/completions", [&s](const httplib::Request& q, httplib::Response& r) {
    std::string key;
    {
      std::lock_guard lock(s.mu);
      key = s.storage["ai-config"].value("api_key", "");
    }
    if (q.get_header_value("Authorization") != "Bearer " + key)
      return sendJson(r, json{{"error", {{"message", "invalid api key"}, {"type", "auth"}}}}, 401);
    json body;
    try {
      body = json::parse(q.body);
    } catch (const std::exception&) {
      return sendJson(r, json{{"error", {{"message", "request body is not JSON"}}}}, 400);
    }
    std::string text;
    for (const json& m : body.value("messages", json::array()))
      if (m.value("role", "") == "user") text = m.value("content", "");
    auto has = [&](const char* marker) { return text.find(marker) != std::string::npos; };

    if (has("[standin:http-500]"))
      return sendJson(r, json{{"error", {{"message", "upstream overloaded"}}}}, 500);
    if (has("[standin:plain-error]"))
      return sendJson(
          r, json{{"error",
                   {{"message", "model is not available"}, {"type", "invalid_request_error"}}}});

    auto events = std::make_shared<std::vector<std::string>>();
    if (has("[standin:meta]")) {
      events->push_back(sse(deltaEvent("请发送需要翻译的内容")));
      events->push_back("data: [DONE]\n\n");
    } else if (has("[standin:error]")) {
      events->push_back(sse(deltaEvent("【译】")));
      events->push_back(sse(json{{"error", {{"message", "rate limit reached"}}}}));
      events->push_back("data: [DONE]\n\n");
    } else {
      for (const std::string& p : pieces(text)) events->push_back(sse(deltaEvent(p)));
      events->push_back(sse(deltaEvent("", "stop")));
      if (!has("[standin:no-done]")) events->push_back("data: [DONE]\n\n");
    }
    r.set_header("Cache-Control", "no-cache");
    // Each event goes out on its own, a little apart, as a real model streams.
    auto index = std::make_shared<size_t>(0);
    r.set_chunked_content_provider("text/event-stream",
                                   [events, index](size_t, httplib::DataSink& sink) {
                                     if (*index >= events->size()) {
                                       sink.done();
                                       return true;
                                     }
                                     if (*index > 0)
                                       std::this_thread::sleep_for(std::chrono::milliseconds(15));
                                     const std::string& e = (*events)[(*index)++];
                                     return sink.write(e.data(), e.size());
                                   });
  });
}

}  // namespace

void storageRoutes(State& s) {
  const fs::path storage = s.dir / "storage";
  for (const char* name : {"version", "ai-config", "announcement", "bg-image"}) {
    fs::path p = storage / "Tovanel_Quivlet" / (std::string(name) + ".json");
    if (fs::exists(p)) s.storage[name] = loadJson(p);
  }

  s.server.Get(R"(/storage/Tovanel_Quivlet/([A-Za-z0-9_.-]+)\.json)",
               [&s, storage](const httplib::Request& q, httplib::Response& r) {
                 std::string text;
                 {
                   std::lock_guard lock(s.mu);
                   auto it = s.storage.find(q.matches[1]);
                   if (it == s.storage.end()) return wpError(r, 404, "not_found", "NoSuchKey");
                   text = it->second.dump(2);
                 }
                 std::string self = "http://" + q.get_header_value("Host");
                 r.set_header("Access-Control-Allow-Origin", "*");
                 r.set_header("Cache-Control", "no-cache");
                 r.set_content(expand(text, self, storage), "application/json");
               });
  s.server.Put(R"(/__standin/storage/Tovanel_Quivlet/([A-Za-z0-9_.-]+)\.json)",
               [&s](const httplib::Request& q, httplib::Response& r) {
                 try {
                   json record = json::parse(q.body);
                   std::lock_guard lock(s.mu);
                   s.storage[q.matches[1]] = std::move(record);
                 } catch (const std::exception&) {
                   return wpError(r, 400, "invalid_json", "record is not JSON");
                 }
                 r.status = 204;
               });
  s.server.Get(
      R"(/storage/releases/([^/]+))", [storage](const httplib::Request& q, httplib::Response& r) {
        if (!safeName(q.matches[1])) return wpError(r, 404, "not_found", "NoSuchKey");
        sendFile(r, storage / "releases" / std::string(q.matches[1]), "application/octet-stream");
      });
  s.server.Get(R"(/storage/maps/([^/]+))", [storage](const httplib::Request& q, httplib::Response& r) {
    if (!safeName(q.matches[1])) return wpError(r, 404, "not_found", "NoSuchKey");
    sendFile(r, storage / "maps" / std::string(q.matches[1]), "application/zip");
  });
  s.server.Get(R"(/storage/images/([^/]+))",
               [storage](const httplib::Request& q, httplib::Response& r) {
                 std::string name = q.matches[1];
                 if (!safeName(name)) return wpError(r, 404, "not_found", "NoSuchKey");
                 const char* type = name.ends_with(".svg")   ? "image/svg+xml"
                                    : name.ends_with(".png") ? "image/png"
                                                             : "image/jpeg";
                 sendFile(r, storage / "images" / name, type);
               });
  chatRoute(s);
}

}  // namespace quivlet::standin

/*
 * Sends one text to a chat-completions service as a streamed request and builds the translation
 * from the server-sent event lines. Response bytes pass through a LineSplitter into on_line, which
 * appends each choice's delta content. on_line stops the transfer at "[DONE]", at a "stop" finish
 * reason or at an error object. After the send, the recorded status, error body and flags decide
 * between an error, the translation and the source text.
 */
#include "translate/stream.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "net/url.h"
#include "translate/meta.h"
#include "util/text.h"

namespace quivlet::translate {

const char kBuiltinPrompt[] =
    "你是一名《求生之路2》（Left 4 Dead "
    "2）创意工坊内容的翻译专家。请将以下英文内容翻译成简体中文。\n"
    "要求：\n"
    "1. 保留所有 BBCode 标签（如 [b][u][i][url][img][list] 等）原样不变；\n"
    "2. 保留换行和段落结构；\n"
    "3. 游戏专有名词（如 Campaign、Map、Survivors、Infected、Tank、Hunter、Boomer 等）保留英文；\n"
    "4. 译文自然流畅，符合中文玩家的阅读习惯；\n"
    "5. 只输出译文，不要添加任何解释、说明或前后缀文字；\n"
    "6. 如果内容中没有需要翻译的英文（已经是中文，或只有数字、符号、BBCode 标签），"
    "请原样返回原文，绝不要回复诸如“请发送需要翻译的内容”之类的提示、解释或提问。";

namespace {

constexpr auto kRequestTimeout = std::chrono::seconds(60);
constexpr size_t kMaxLine = 1048576;
constexpr size_t kErrorBodyBytes = 4096;

// The message of an {"error": {"message": …}} object; nullopt when there is no error
// object. Throws on a malformed shape (the caller skips such lines).
std::optional<std::string> error_message(const nlohmann::json& j) {
  // A present message that is not a string makes get throw. A null or absent message gives an
  // empty string, not nullopt.
  auto it = j.find("error");
  if (it == j.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) throw std::runtime_error("error is not an object");
  auto m = it->find("message");
  if (m == it->end() || m->is_null()) return std::string();
  return m->get<std::string>();
}

}  // namespace

bool LineSplitter::feed(std::string_view bytes,
                        const std::function<bool(std::string_view)>& on_line) {
  while (!bytes.empty()) {
    size_t nl = bytes.find('\n');
    // Without a newline the bytes wait in partial_ for the next chunk, and the limit is checked
    // here so an endless line stops early.
    if (nl == std::string_view::npos) {
      partial_.append(bytes);
      if (partial_.size() > max_line_) {
        too_long_ = true;
        return false;
      }
      return true;
    }
    partial_.append(bytes.substr(0, nl));
    bytes.remove_prefix(nl + 1);
    // One byte over max_line_ is allowed because a trailing '\r' is dropped below. With max_line
    // 4, "abcd\r\n" passes as "abcd".
    if (partial_.size() > max_line_ + 1) {
      too_long_ = true;
      return false;
    }
    std::string line = std::move(partial_);
    partial_.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!on_line(line)) return false;
  }
  return true;
}

// Delivers the bytes left after the last line feed, for example a final "data: [DONE]" sent
// without a newline.
bool LineSplitter::finish(const std::function<bool(std::string_view)>& on_line) {
  if (partial_.empty()) return true;
  std::string line = std::move(partial_);
  partial_.clear();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return on_line(line);
}

Result<std::string> translateStreamSingle(net::HttpTransport& transport, const aiConfig& cfg,
                                          const std::string& prompt, const std::string& text,
                                          const std::function<void(const std::string&)>& on_delta) {
  if (util::trim(text).empty()) return text;

  std::string payload;
  try {
    nlohmann::json body = {
        {"messages", nlohmann::json::array({{{"content", prompt}, {"role", "system"}},
                                            {{"content", text}, {"role", "user"}}})},
        {"model", cfg.Model},
        {"stream", true},
        {"temperature", 0.3}};
    payload = body.dump();
  } catch (const nlohmann::json::exception& e) {  // text that is not valid UTF-8
    return fail(std::string("构造请求失败: ") + e.what());
  }
  std::string url = cfg.APIBaseURL + "/chat/completions";
  if (auto parsed = net::parse_url(url); !parsed || !parsed->has_authority)
    return fail("创建请求失败: " + (parsed ? std::string("missing host") : parsed.error().message));

  net::HttpRequest req;
  req.method = "POST";
  req.url = url;
  req.body = std::move(payload);
  req.timeout = kRequestTimeout;
  req.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + cfg.APIKey}};

  int status = 0;
  std::string error_body;  // the first bytes of an answer other than 200
  std::string translation;
  bool saw_data = false;
  bool ended = false;  // "[DONE]" or finish_reason "stop"
  std::optional<std::string> stream_error;
  std::optional<std::string> first_other;  // the first line that is not stream data
  LineSplitter lines(kMaxLine);

  // Returning false stops the splitter and, through on_body, ends the transfer. The transport then
  // reports kAborted, which is treated below as a normal end.
  auto on_line = [&](std::string_view raw) {
    std::string_view line = util::trim(raw);
    if (line.empty()) return true;
    // Only the first non-data line is kept. If no data line ever arrives, it may hold a plain JSON
    // error body.
    if (!line.starts_with("data:")) {
      if (!first_other) first_other = std::string(line);
      return true;
    }
    std::string_view data = util::trim(line.substr(5));
    if (data == "[DONE]") {
      ended = true;
      return false;
    }
    saw_data = true;
    bool stop = false;
    try {
      nlohmann::json j = nlohmann::json::parse(data);
      if (!j.is_object()) return true;
      if (auto msg = error_message(j)) {
        stream_error = *msg;
        return false;
      }
      // Pieces are appended only after the whole line has parsed. A line that throws halfway, such
      // as one with a non-string content in its second choice, therefore adds nothing.
      std::vector<std::string> pieces;
      if (auto ch = j.find("choices"); ch != j.end() && !ch->is_null()) {
        for (const auto& c : ch->get_ref<const nlohmann::json::array_t&>()) {
          std::string piece;
          if (auto d = c.find("delta"); d != c.end() && !d->is_null())
            if (auto ct = d->find("content"); ct != d->end() && !ct->is_null())
              piece = ct->get<std::string>();
          if (auto f = c.find("finish_reason"); f != c.end() && !f->is_null())
            if (f->get<std::string>() == "stop") stop = true;
          if (!piece.empty()) pieces.push_back(std::move(piece));
        }
      }
      for (std::string& p : pieces) {
        translation += p;
        if (on_delta) on_delta(p);
      }
    } catch (const std::exception&) {
      return true;  // a line of another shape is skipped
    }
    // A line's pieces are appended before its "stop" ends the stream. For data:
    // {"choices":[{"delta":{"content":"你好"},"finish_reason":"stop"}]}, the translation becomes 你好
    // and reading stops.
    if (stop) {
      ended = true;
      return false;
    }
    return true;
  };

  req.on_response = [&](int s, const net::Headers&) {
    status = s;
    return true;
  };
  req.on_body = [&](std::string_view chunk) {
    // For any answer other than 200, only the first 4096 bytes are kept, and reading stops once
    // they are full.
    if (status != 200) {
      error_body.append(chunk.substr(0, kErrorBodyBytes - error_body.size()));
      return error_body.size() < kErrorBodyBytes;
    }
    return lines.feed(chunk, on_line);
  };

  auto res = transport.send(req);
  bool stopped_by_us = !res && res.error().kind == net::HttpFailure::kAborted;
  // Failures the callbacks did not cause are split by how far the exchange got: a rejected
  // request, no status yet, or a stream broken after 200. Any other status falls through to the
  // HTTP error below.
  if (!res && !stopped_by_us) {
    const net::HttpError& e = res.error();
    if (e.kind == net::HttpFailure::kBadRequest) return fail("创建请求失败: " + e.message);
    if (status == 0) return fail("请求翻译服务失败: " + e.message);
    if (status == 200) return fail("读取流式响应失败: " + e.message);
  }
  if (status != 200) return fail(fmt::format("翻译服务返回 HTTP {}: {}", status, error_body));
  if (lines.too_long()) return fail("读取流式响应失败: a line is longer than 1048576 bytes");
  // The last unterminated line is still processed unless the stream already ended or reported an
  // error.
  if (!ended && !stream_error) lines.finish(on_line);
  if (stream_error) return fail("翻译服务报错: " + *stream_error);

  // saw_data is set by any data line other than [DONE], even a skipped one. An empty or chattering
  // result gives back the source text.
  if (saw_data) {
    std::string out(util::trim(translation));
    if (out.empty() || isAIChatterMeta(out)) return text;
    return out;
  }
  // With no stream data, a first line such as {"error":{"message":"invalid key"}} becomes that
  // message. Anything else gets the generic format error.
  if (first_other) {
    try {
      auto msg = error_message(nlohmann::json::parse(*first_other));
      if (msg && !msg->empty()) return fail("翻译服务报错: " + *msg);
    } catch (const std::exception&) {
    }
  }
  return fail("翻译服务未返回流式数据（响应格式异常）");
}

}  // namespace quivlet::translate

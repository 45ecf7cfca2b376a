// One streamed chat-completions request: the text goes out with the system prompt, the
// translation comes back as server-sent events ("data: {json}" lines, "data: [DONE]").
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "net/http.h"
#include "translate/config.h"
#include "util/error.h"

namespace quivlet::translate {

// The system prompt used when the configuration has none.
extern const char kBuiltinPrompt[];

// POST cfg.APIBaseURL + "/chat/completions" with {"messages": [system, user], "model",
// "stream": true, "temperature": 0.3}; each piece of translated text goes to on_delta as
// it arrives. Answers the trimmed translation, or the source text when the reply is
// empty or talks about the request instead of translating it. A text that is only white
// space is answered unchanged without a request.
Result<std::string> translateStreamSingle(net::HttpTransport& transport, const aiConfig& cfg,
                                          const std::string& prompt, const std::string& text,
                                          const std::function<void(const std::string&)>& on_delta);

// Splits a byte stream into lines ("\n", a trailing "\r" dropped), at most max_line bytes
// each. Exposed for tests.
class LineSplitter {
 public:
  explicit LineSplitter(size_t max_line) : max_line_(max_line) {}
  // Calls on_line for each complete line; false when on_line asked to stop or a line was
  // too long (too_long() then says so).
  bool feed(std::string_view bytes, const std::function<bool(std::string_view)>& on_line);
  // The last line without a final line feed.
  bool finish(const std::function<bool(std::string_view)>& on_line);
  bool too_long() const { return too_long_; }

 private:
  size_t max_line_;
  std::string partial_;
  bool too_long_ = false;
};

}  // namespace quivlet::translate

/*
 * Flags a model reply as chatter about the request rather than a translation. It searches the
 * trimmed, ASCII-lower-cased reply for fixed phrases. One strong phrase decides on its own; weak
 * phrases decide only when two different ones are present.
 */
#include "translate/meta.h"

#include <array>
#include <string>

namespace quivlet::translate {

namespace {

using namespace std::string_view_literals;

// A single match here is enough. The English entries are lower case so that they meet the
// lower-cased reply.
constexpr std::array kStrong = {
    "请发送需要翻译"sv,
    "请提供需要翻译"sv,
    "请发送您想要翻译"sv,
    "请提供您想要翻译"sv,
    "请把需要翻译"sv,
    "请将需要翻译"sv,
    "请把要翻译"sv,
    "请将要翻译"sv,
    "发送您想要翻译"sv,
    "提供您想要翻译"sv,
    "发需要翻译"sv,
    "没有需要翻译"sv,
    "没有可翻译"sv,
    "没有要翻译"sv,
    "没有内容需要翻译"sv,
    "无需翻译"sv,
    "不需要翻译"sv,
    "无须翻译"sv,
    "没有检测到"sv,
    "未检测到"sv,
    "没有识别到"sv,
    "未识别到"sv,
    "没有找到需要翻译"sv,
    "未找到需要翻译"sv,
    "nothing to translate"sv,
    "no english content to translate"sv,
    "please send me the text"sv,
    "please provide the text"sv,
    "please send the text you want to translate"sv,
};
static_assert(kStrong.size() == 29);

// Each entry counts at most once however often it occurs. For example, "please provide the file,
// no text" matches "please provide" and "no text", so it is chatter.
constexpr std::array kWeak = {
    "请发送"sv,          "请提供"sv,      "请上传"sv,       "请发"sv,
    "需要翻译的"sv,      "想要翻译的"sv,  "要翻译的"sv,     "没有提供"sv,
    "没有英文"sv,        "没有内容"sv,    "无英文"sv,       "无内容"sv,
    "没有文本"sv,        "无文本"sv,      "按照您的要求"sv, "按您的要求"sv,
    "您的要求"sv,        "您的请求"sv,    "please send"sv,  "please provide"sv,
    "please share"sv,    "please give"sv, "send me"sv,      "want to translate"sv,
    "want translated"sv, "no english"sv,  "no content"sv,   "no text"sv,
};
static_assert(kWeak.size() == 28);

// ASCII space, plus tab through carriage return.
bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool isAIChatterMeta(std::string_view reply) {
  while (!reply.empty() && is_space(static_cast<unsigned char>(reply.front())))
    reply.remove_prefix(1);
  while (!reply.empty() && is_space(static_cast<unsigned char>(reply.back())))
    reply.remove_suffix(1);
  if (reply.empty()) return false;
  std::string text(reply);
  // Only ASCII letters change, so the UTF-8 bytes of the Chinese phrases are compared unchanged.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view p : kStrong)
    if (text.find(p) != std::string::npos) return true;
  int weak = 0;
  for (std::string_view p : kWeak)
    if (text.find(p) != std::string::npos && ++weak >= 2) return true;
  return false;
}

}  // namespace quivlet::translate

// Recognises model replies that talk about the request instead of translating it
// ("请发送需要翻译的内容", "please provide the text", …).
#pragma once

#include <string_view>

namespace quivlet::translate {

// Lower-cased and trimmed: true when the reply holds any strong phrase or at least two
// different weak phrases; false for an empty reply.
bool isAIChatterMeta(std::string_view reply);

}  // namespace quivlet::translate

// White space as the launch texts understand it: ASCII blanks plus the Unicode spaces a
// user can type (no-break space, the ideographic space of Chinese input methods, …).
#pragma once

#include <cstddef>
#include <string_view>

namespace quivlet::steam {

// Byte length of the white-space character at s[i], or 0 when it is something else.
size_t spaceLength(std::string_view s, size_t i);

// The text without leading and trailing white space.
std::string_view trimSpace(std::string_view s);

}  // namespace quivlet::steam

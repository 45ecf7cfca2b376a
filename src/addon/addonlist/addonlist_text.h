// Private to addon/addonlist: the file's encoding and the text rules of names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace quivlet::addonlist::detail {

enum class Encoding { UTF8, GBK, Raw };

// The file split into raw lines, with the encoding names are read in.
struct ListText {
  Encoding encoding = Encoding::UTF8;
  std::vector<std::string> lines;  // bytes as read, split at '\n' (the '\n' removed)
};

ListText splitList(std::string_view bytes);
// The lines joined again with '\n'.
std::string joinLines(const std::vector<std::string>& lines);

bool validUTF8(std::string_view s);
// Strict GBK <-> UTF-8; an error when a character has no counterpart.
Result<std::string> gbkToUTF8(std::string_view s);
Result<std::string> utf8ToGBK(std::string_view s);

// A name as the program compares it: decoded to UTF-8 for a GBK file, else as read.
std::string decodeName(std::string_view raw, Encoding enc);
// A new name (UTF-8) in the file's encoding.
Result<std::string> encodeName(std::string_view name, Encoding enc);

// Unicode lower-casing rune by rune; invalid bytes are kept.
std::string lowerName(std::string_view s);

}  // namespace quivlet::addonlist::detail

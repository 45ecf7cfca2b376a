// JsonOut must give the bytes of the bridge's nlohmann dump (no spaces, UTF-8 kept, invalid
// UTF-8 replaced) for every value it writes.
#include "util/json_out.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace quivlet;
using nlohmann::json;

namespace {

std::string dumped(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string streamed_string(std::string_view s) {
  std::string text;
  util::JsonOut out(text);
  out.string(s);
  return text;
}

std::string hex(std::string_view s) {
  std::string h;
  for (unsigned char c : s) h += "0123456789abcdef"[c >> 4], h += "0123456789abcdef"[c & 15];
  return h;
}

TEST(JsonOut, StringsAsTheDumpWritesThem) {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  controls += "\x7f";
  const std::vector<std::string> cases = {
      "",
      "materials/props_1/set_2/asset_3.vmt",
      "quote\" back\\slash /slash",
      controls,
      "中文路径/ü/😀/\xe2\x80\xa8",  // multi-byte forms, U+2028 kept as is
      "\xff",                        // not a UTF-8 byte
      "a\xff\xfe" "b",               // two of them between ASCII
      "\x80",                        // lone continuation byte
      "end\xe4\xb8",                 // sequence cut by the end
      "\xe4\xb8" "A",                // sequence cut by ASCII: the A is kept
      "\xc0\xaf",                    // overlong
      "\xe0\x80\x80",                // overlong, three bytes
      "\xed\xa0\x80",                // surrogate
      "\xf4\x90\x80\x80",            // past U+10FFFF
      "\xf0\x9f\x98",                // four-byte form cut short
      "\n\xff\t\"\xe4\xb8\xad",      // escapes and replacement side by side
  };
  for (const std::string& s : cases)
    EXPECT_EQ(streamed_string(s), dumped(json(s))) << "bytes " << hex(s);
}

// Random short byte strings, biased towards the bytes that matter: lead and continuation
// bytes, escapes and ASCII.
TEST(JsonOut, RandomBytesAsTheDumpWritesThem) {
  const std::string alphabet =
      "a\"\\\n\x01\x1f\x7f\x80\x8f\x90\x9f\xa0\xbf\xc0\xc1\xc2\xdf\xe0\xe1\xec\xed\xee\xef\xf0\xf1"
      "\xf3\xf4\xf5\xff";
  std::mt19937 rng(2026);
  for (int n = 0; n < 50000; ++n) {
    std::string s(rng() % 9, '\0');
    for (char& c : s) c = alphabet[rng() % alphabet.size()];
    ASSERT_EQ(streamed_string(s), dumped(json(s))) << "bytes " << hex(s);
  }
  // Longer text, mostly plain ASCII (read eight bytes at a time) with the odd byte from the
  // alphabet above at any position.
  for (int n = 0; n < 50000; ++n) {
    std::string s(rng() % 41, '\0');
    for (char& c : s)
      c = rng() % 8 ? char(' ' + rng() % 95) : alphabet[rng() % alphabet.size()];
    ASSERT_EQ(streamed_string(s), dumped(json(s))) << "bytes " << hex(s);
  }
}

TEST(JsonOut, NumbersAsTheDumpWritesThem) {
  for (int64_t v : {int64_t{0}, int64_t{-1}, int64_t{42}, std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max()}) {
    std::string text;
    util::JsonOut(text).number(v);
    EXPECT_EQ(text, dumped(json(v)));
  }
  {
    std::string text;
    util::JsonOut(text).number(std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(text, dumped(json(std::numeric_limits<uint64_t>::max())));
  }
  for (double v : {0.0, -0.0, 1.5, 100.0, 1e20, 1e-7, 3.141592653589793, -2.5e300, 0.1,
                   std::nan(""), std::numeric_limits<double>::infinity()}) {
    std::string text;
    util::JsonOut(text).number(v);
    EXPECT_EQ(text, dumped(json(v))) << v;
  }
}

TEST(JsonOut, NestingAndSeparators) {
  json expected = {{"a", json::array()},
                   {"b", json::object()},
                   {"c", {1, "x\n", nullptr, true, false, {{"k\"ey", 2.5}}}},
                   {"d", json::array({json::array({json::array()}), json::object()})}};
  std::string text;
  util::JsonOut out(text);
  out.begin_object();
  out.key("a");
  out.begin_array();
  out.end_array();
  out.key("b");
  out.begin_object();
  out.end_object();
  out.key("c");
  out.begin_array();
  out.number(int64_t{1});
  out.string("x\n");
  out.null();
  out.boolean(true);
  out.boolean(false);
  out.begin_object();
  out.field("k\"ey", 2.5);
  out.end_object();
  out.end_array();
  out.key("d");
  out.value(json::array({json::array({json::array()}), json::object()}));
  out.end_object();
  EXPECT_EQ(text, dumped(expected));
  EXPECT_NO_THROW((void)json::parse(text));
}

struct Item {
  std::string name;
  int64_t size = 0;
};
void to_json(json& j, const Item& i) { j = json{{"name", i.name}, {"size", i.size}}; }
void write_json(util::JsonOut& out, const Item& i) {
  out.begin_object();
  out.field("name", i.name);
  out.field("size", i.size);
  out.end_object();
}

TEST(JsonOut, ListsAndNullWhenEmpty) {
  std::vector<util::ListOrNull<Item>> cases = {{}, {{{"one", 1}}}, {{{"a\xff", -1}, {"b", 2}, {"", 0}}}};
  for (const auto& list : cases) {
    std::string text;
    util::JsonOut out(text);
    write_json(out, list);
    EXPECT_EQ(text, dumped(json(list)));
  }
  std::string text;
  util::JsonOut out(text);
  write_json(out, std::vector<Item>{});
  EXPECT_EQ(text, "[]");
}

}  // namespace

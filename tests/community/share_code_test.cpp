// Share codes pasted as bare codes or as links that carry them.
#include <gtest/gtest.h>

#include "api/cloud_endpoints.h"

namespace quivlet::api {
namespace {

TEST(ShareCode, EveryPastedForm) {
  struct Case {
    const char* pasted;
    const char* code;
  } cases[] = {
      {"AB12CD34", "AB12CD34"},
      {"  AB12CD34\t\r\n", "AB12CD34"},
      {"\u3000AB12CD34\u00a0", "AB12CD34"},  // ideographic and no-break spaces
      {"https://site.example/maps?l4d2_share=AB12CD34", "AB12CD34"},
      {"http://site.example/?a=1&l4d2_share=AB12CD34&b=2", "AB12CD34"},
      {"https://site.example/s?l4d2_share=AB12CD34#frag", "AB12CD34"},
      {"https://site.example/s?l4d2_share=first&l4d2_share=second", "first"},
      {"https://site.example/s?l4d2_share=A%2FB+C", "A/B C"},  // form decoding
      {"https://site.example/s?l4d2_share=", "https://site.example/s?l4d2_share="},
      {"https://site.example/s?other=1", "https://site.example/s?other=1"},
      {"https://site.example/s", "https://site.example/s"},
      // A pair with a bad escape or a semicolon is skipped.
      {"https://site.example/s?l4d2_share=%zz&l4d2_share=OK", "OK"},
      {"https://site.example/s?l4d2_share=X;y=1", "https://site.example/s?l4d2_share=X;y=1"},
      // Only lower-case schemes make a link.
      {"HTTPS://site.example/s?l4d2_share=AB", "HTTPS://site.example/s?l4d2_share=AB"},
      {"Https://site.example/s?l4d2_share=AB", "Https://site.example/s?l4d2_share=AB"},
      {"ftp://site.example/s?l4d2_share=AB", "ftp://site.example/s?l4d2_share=AB"},
      // A link that does not parse is the code as it is.
      {"https://bad host/?l4d2_share=AB", "https://bad host/?l4d2_share=AB"},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(extractShareCode(c.pasted), c.code) << c.pasted;
}

}  // namespace
}  // namespace quivlet::api

// Character table helpers, text files of the names package and token edits.
#include <gtest/gtest.h>

#include "gamefiles/captions/captions.h"
#include "gamefiles/names/names.h"

namespace quivlet {
namespace {

// languageFromRegistryVDF returns the Steam language value lowercased and trimmed, turns korean
// into koreana, and returns empty for a blank or missing value. detectGameLanguage falls back to
// schinese when none of the given registry files can be read.
TEST(NamesLanguage, RegistryTokensAndDisplayNames) {
  auto reg = [](const std::string& v) {
    return "\"Registry\"\n{\n\t\"HKCU\"\n\t{\n\t\t\"Software\"\n\t\t{\n\t\t\t\"Valve\"\n\t\t\t{"
           "\n\t\t\t\t\"Steam\"\n"
           "\t\t\t\t{\n\t\t\t\t\t\"AutoLoginUser\"\t\t\"x\"\n\t\t\t\t\t\"language\"\t\t\"" +
           v + "\"\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
  };
  EXPECT_EQ(names::languageFromRegistryVDF(reg("English")), "english");
  EXPECT_EQ(names::languageFromRegistryVDF(reg(" korean ")), "koreana");
  EXPECT_EQ(names::languageFromRegistryVDF(reg("  ")), "");
  EXPECT_EQ(names::languageFromRegistryVDF("\"Registry\" { }"), "");
  EXPECT_EQ(names::detectGameLanguage(std::vector<std::filesystem::path>{"/nonexistent/registry.vdf"}),
            "schinese");

  // gameNameLanguageToken gives the Language field text for a code: the capitalised code, Korean
  // for both korean and koreana, and English for an empty code.
  std::pair<const char*, const char*> tokens[] = {{"latam", "Latam"},     {"korean", "Korean"},
                                                  {"koreana", "Korean"},  {"schinese", "Schinese"},
                                                  {"russian", "Russian"}, {"", "English"}};
  for (auto [code, token] : tokens) EXPECT_EQ(names::gameNameLanguageToken(code), token) << code;
  // Known codes get their native display names, and unknown codes such as german come back
  // unchanged.
  EXPECT_EQ(names::languageDisplayName("koreana"), "한국어");
  EXPECT_EQ(names::languageDisplayName("schinese"), "简体中文");
  EXPECT_EQ(names::languageDisplayName("german"), "german");
}

// The state file lists the two flags as 1 or 0 first, then the requested names in key order,
// trimmed, with quotes and backslashes escaped. The blank zoey request is dropped.
TEST(NamesText, StateAndTokenFilesByteForByte) {
  std::map<std::string, std::string> requested = {
      {"witch", "  W\"b\\  "}, {"bill", "比尔"}, {"zoey", "  "}};
  EXPECT_EQ(names::buildNameStateFile(requested, true, false),
            "\"OVNQCharacterNames\"\r\n{\r\n\t\"replace_hud\"\t\t\"1\"\r\n\t\"replace_"
            "subtitles\"\t\t\"0\"\r\n"
            "\t\"bill\"\t\t\"比尔\"\r\n\t\"witch\"\t\t\"W\\\"b\\\\\"\r\n}\r\n");
  // Token files start with the UTF-16LE BOM, list tokens in byte order ("A" before "b"), escape
  // quotes in values, and carry the Language token for the code.
  std::string file = names::buildNameTokenFile("schinese", {{"b", "x\"y"}, {"A", "1"}});
  EXPECT_EQ(file.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(captions::decodeLocalizedText(file),
            "\"lang\"\r\n{\r\n\t\"Language\"\t\"Schinese\"\r\n\t\"Tokens\"\r\n\t{\r\n"
            "\t\t\"A\"\t\t\"1\"\r\n\t\t\"b\"\t\t\"x\\\"y\"\r\n\t}\r\n}\r\n");
  // The add-on info text is checked by its prefix, which holds app id 550, by a description
  // fragment and by its fixed author line.
  std::string info = names::kNameAddonInfo;
  EXPECT_TRUE(info.starts_with("\"AddonInfo\"\r\n{\r\n\t\"addonSteamAppID\"\t\t\"550\"\r\n"));
  EXPECT_NE(info.find("\t\"addonDescription\"\t\"由"), std::string::npos);
  EXPECT_TRUE(info.ends_with("\t\"addonAuthor\"\t\t\"Tovanel Quivlet\"\r\n}\r\n"));
}

// The text covers an [english] line, a repeated key, an escaped quote, a line with leading junk
// and an unclosed quote. The loop runs it both as plain UTF-8 and as UTF-16LE with a BOM, and both
// must parse the same way.
TEST(NamesText, TokenLines) {
  std::string text =
      "\"lang\"\r\n{\r\n \"Tokens\"\r\n {\r\n"
      "  \"[english]L4D360UI_NamVet\"  \"Bill\"\r\n"
      "  \"L4D360UI_NamVet\"\t\"比尔\"\r\n"
      "  \"L4D360UI_NamVet\"\t\"second\"\r\n"
      "  \"esc\" \"a\\\"b\"\r\n"
      "  junk \"k\" \"v\"\r\n"
      "  \"half\r\n }\r\n}";
  for (const auto& bytes : {text, captions::encodeUTF16LEBOM(text)}) {
    auto t = names::parseResTokens(bytes);
    EXPECT_EQ(t.at("L4D360UI_NamVet"), "比尔");  // first occurrence, [english] skipped
    // Because escapes are not interpreted, the value ends at the escaped quote and keeps only a
    // and the backslash.
    EXPECT_EQ(t.at("esc"), "a\\");               // escapes are not interpreted
    EXPECT_FALSE(t.contains("k"));
    EXPECT_FALSE(t.contains("half"));
    EXPECT_FALSE(t.contains("[english]L4D360UI_NamVet"));
  }
}

// The length limit counts characters, not bytes: 32 CJK characters pass, and 33 ASCII letters
// fail. Quotes, backslashes and braces are refused. Each error starts with the character's display
// name, Bill here.
TEST(NamesEdit, Validation) {
  std::string cjk32;
  for (int i = 0; i < 32; ++i) cjk32 += "名";
  struct Case {
    std::string name;
    std::string error;  // empty: accepted
  } cases[] = {
      {"Bill", ""},
      {cjk32, ""},
      {std::string(32, 'a'), ""},
      {std::string(33, 'a'), "Bill：名称过长（最多 32 个字符）"},
      {"a\\b", "Bill：名称不能包含引号、反斜杠、大括号或换行"},
      {"a{b", "Bill：名称不能包含引号、反斜杠、大括号或换行"},
      {"a\"b", "Bill：名称不能包含引号、反斜杠、大括号或换行"},
  };
  for (const auto& c : cases) {
    auto r = names::validateNameEdits({{"bill", c.name}});
    if (c.error.empty())
      EXPECT_TRUE(r) << c.name;
    else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message, c.error);
    }
  }
  // validateGameName refuses an empty name with its own message.
  EXPECT_EQ(names::validateGameName("").error().message, "名称不能为空");
}

// replaceNameInText replaces literal text. When an exact-case match exists, only exact matches
// change; otherwise every case-insensitive match does. It returns whether the text changed, which
// is false when the new name equals the old one.
TEST(NamesEdit, ReplaceInTextAndTokenEdits) {
  struct Case {
    std::string text, oldName, newName, want;
    bool changed;
  } cases[] = {
      {"Loading as Bill", "Bill", "威廉", "Loading as 威廉", true},
      {"BILL and bill", "Bill", "W", "W and W", true},     // no exact match: any case
      {"Bill and bill", "Bill", "W", "W and bill", true},  // exact matches only
      {"nothing", "Bill", "W", "nothing", false},
      {"Bill", "Bill", "Bill", "Bill", false},
      {"a.b", ".", "x", "axb", true},  // literal, not a pattern
  };
  for (const auto& c : cases) {
    std::string t = c.text;
    EXPECT_EQ(names::replaceNameInText(t, c.oldName, c.newName), c.changed) << c.text;
    EXPECT_EQ(t, c.want);
  }

  // applyNameEdits rewrites each token whose text contains an edited character's old name and
  // skips empty texts. It adds a character's default token when the game has none. changed counts
  // the applied edits (hunter and zoey make 2), and tokens holds only the altered entries (3, with
  // the untouched Bill token left out).
  names::tokenMap names = {{"L4D_class_hunter_name", "Hunter"},
                    {"L4D_KILLED_HUNTER", "killed a HUNTER"},
                    {"L4D_pz_AsAHunter", ""},
                    {"L4D360UI_NamVet", "Bill"}};
  names::nameEdits edits = {{"hunter", "猎手"}, {"zoey", "Zoe"}};
  auto r = names::applyNameEdits(names, edits);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->changed, 2);
  EXPECT_EQ(r->tokens.at("L4D_class_hunter_name"), "猎手");
  EXPECT_EQ(r->tokens.at("L4D_KILLED_HUNTER"), "killed a 猎手");
  EXPECT_FALSE(r->tokens.contains("L4D_pz_AsAHunter"));  // empty texts stay out
  EXPECT_EQ(r->tokens.at("L4D360UI_TeenGirl"), "Zoe");   // default name when the game has none
  EXPECT_EQ(r->tokens.size(), 3u);

  // Effective edits skip empty requests and names already in effect.
  auto eff = names::effectiveNameEdits({{"bill", " Bill "}, {"zoey", " "}, {"nick", " N "}}, names);
  ASSERT_EQ(eff.size(), 1u);
  EXPECT_EQ(eff[0], (std::pair<std::string, std::string>{"nick", "N"}));
  // A character entry can carry extra token keys besides its main one; this checks the first extra
  // key of entry 12 by its exact spelling.
  EXPECT_EQ(names::gameCharacters()[12].extra[0], "L4D_class_jokcey_player_name");
}

}  // namespace
}  // namespace quivlet

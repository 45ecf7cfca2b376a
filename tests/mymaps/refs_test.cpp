// Reference normalisers, the free-text and entity patterns, and mission scripts.
#include <gtest/gtest.h>

#include <algorithm>

#include "addon/mymaps/mission.h"
#include "addon/mymaps/refs.h"

namespace quivlet::mymaps {
namespace {

struct Case {
  std::string in, want;
};

TEST(MyMapsRefs, CleanRef) {
  const std::vector<Case> cases = {
      {"  Materials\\Brick\\Wall01.VMT ", "materials/brick/wall01.vmt"},
      {"//models//props///crate.mdl/", "models/props/crate.mdl"},
      {"", ""},
      {"   ", ""},
      {".", ""},
      {"0", ""},
      {"-", ""},
      {"/", ""},
      {"a b", ""},         // inner space
      {"maps/c1*.bsp", ""},  // character outside the allowed set
      {"sound/ä.wav", ""},
      {std::string(200, 'a'), std::string(200, 'a')},
      {std::string(201, 'a'), ""},
      {"a-b_c.d/e", "a-b_c.d/e"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanRef(c.in), c.want) << "input: " << c.in;
}

TEST(MyMapsRefs, Normalisers) {
  const std::vector<Case> materials = {
      {"TOOLS/TOOLSNODRAW", "materials/tools/toolsnodraw.vmt"},
      {"materials/brick/wall.vmt", "materials/brick/wall.vmt"},
      {"brick/wall.vtf", "materials/brick/wall.vmt"},
      {"brick/wall.vmt.vtf", ""},  // ".vtf" dropped last, ".vmt" stays: a dot remains
      {"brick/wall.vtf.vmt", "materials/brick/wall.vmt"},
      {"brick/wall.png", ""},
      {"materials/", "materials/materials.vmt"},  // the slash goes first, then no prefix is left
      {"materials//", "materials/materials.vmt"},
      {".hidden", "materials/.hidden.vmt"},  // a dot only at the start is kept
      {"*1", ""},
  };
  for (const Case& c : materials) EXPECT_EQ(normalizeMaterialRef(c.in), c.want) << c.in;

  const std::vector<Case> models = {
      {"models/props/crate.mdl", "models/props/crate.mdl"},
      {"props/crate", "models/props/crate.mdl"},
      {"Models\\Props\\Crate.MDL", "models/props/crate.mdl"},
      {"props/crate.vmt", ""},
      {"*1", ""},
      {"", ""},
  };
  for (const Case& c : models) EXPECT_EQ(normalizeModelRef(c.in), c.want) << c.in;

  const std::vector<Case> scanned = {
      {"models/props/crate", "models/props/crate.mdl"},
      {"materials/brick/wall", "materials/brick/wall.vmt"},
      {"sound/ambient/wind", "sound/ambient/wind"},
      {"sound/ambient/wind.wav", "sound/ambient/wind.wav"},
      {"models/a.b/crate", "models/a.b/crate.mdl"},  // only the last segment's dot counts
      {"particles/fire.pcf", "particles/fire.pcf"},
      {"fire_large", ""},  // no folder
  };
  for (const Case& c : scanned) EXPECT_EQ(normalizeScannedRef(c.in), c.want) << c.in;
}

TEST(MyMapsRefs, CStringAt) {
  const std::string bytes("abc\0def\0ghi", 11);
  EXPECT_EQ(cStringAt(bytes, 0), "abc");
  EXPECT_EQ(cStringAt(bytes, 4), "def");
  EXPECT_EQ(cStringAt(bytes, 5), "ef");
  EXPECT_EQ(cStringAt(bytes, 8), "ghi");  // no NUL: to the end
  EXPECT_EQ(cStringAt(bytes, 3), "");
  EXPECT_EQ(cStringAt(bytes, 11), "");
  EXPECT_EQ(cStringAt(bytes, -1), "");
  EXPECT_EQ(cStringAt(bytes, int64_t{1} << 40), "");
}

std::vector<std::string> sorted(const refSet& s) {
  std::vector<std::string> v(s.begin(), s.end());
  std::sort(v.begin(), v.end());
  return v;
}

TEST(MyMapsRefs, EntityAndFreeTextPatterns) {
  const std::string entities =
      "{\n\"classname\" \"prop_dynamic\"\n\"MODEL\" \"props/Crate01\"\n"
      "\"texture\"\t\"decals/blood1\"\n\"detailmaterial\" \"detail/sprites.vmt\"\n"
      "\"Material\" \"x\"\n"  // one character: too short for the pattern
      "\"particlesystem\" \"fire_large\"\n"  // no folder: refused
      "\"particlesystem\" \"particles/fx/smoke\"\n"
      "\"model\" \"*3\"\n"
      "\"message\" \"play SOUND\\Ambient\\wind.wav and scripts/vscripts/director.nut\"\n}\n";
  refSet refs;
  addEntityRefs(entities, refs);
  EXPECT_EQ(sorted(refs), (std::vector<std::string>{
                              "materials/decals/blood1.vmt",
                              "materials/detail/sprites.vmt",
                              "models/props/crate01.mdl",
                              "particles/fx/smoke",
                              "scripts/vscripts/director.nut",
                          }));

  // Free text in binary data: bytes outside the path set end a match; case is folded.
  static const char kBinary[] = "\x01\x02MODELS/Props/Barrel\x00\xff" "sound/x/y.wav\x80materials/ab";
  std::string binary(kBinary, sizeof(kBinary) - 1);
  refSet scanned;
  addScannedRefs(binary, scanned);
  EXPECT_EQ(sorted(scanned), (std::vector<std::string>{"materials/ab.vmt", "models/props/barrel.mdl",
                                                       "sound/x/y.wav"}));
  refSet none;
  addScannedRefs("models/", none);  // fewer than two characters after the folder
  EXPECT_TRUE(none.empty());
}

TEST(MyMapsMission, ParsesNameTitleAndMaps) {
  const std::string text =
      "\"mission\"\n{\n  \"Name\"  \" MyCamp \"\n  DisplayTitle \"我的战役 Part 1\"\n"
      "  \"Modes\" {\n   \"coop\" {\n    \"1\" { \"Map\" \"MyCamp_01\" }\n"
      "    \"2\" {\n     Map mycamp_02\n    }\n   }\n"
      "   \"versus\" {\n    \"1\" {\n     \"map\"   \"mycamp_01\"\n    }\n   }\n  }\n"
      "  \"Name\" \"second name ignored\"\n}\n";
  auto ms = parseMissionScript("missions/mycamp.txt", "mycamp.vpk", text);
  ASSERT_TRUE(ms);
  EXPECT_EQ(ms->Path, "missions/mycamp.txt");
  EXPECT_EQ(ms->Pkg, "mycamp.vpk");
  EXPECT_EQ(ms->Name, "MyCamp");
  EXPECT_EQ(ms->DisplayTitle, "我的战役 Part 1");
  // The "Map" key inside a block on one line is not at a line start and is not seen.
  EXPECT_EQ(ms->Maps, (std::vector<std::string>{"mycamp_02", "mycamp_01"}));

  auto onlyMaps = parseMissionScript("m.txt", "p", "\"Map\" \"a\"\n\"Map\" \"B\"\n\"Map\" \"a\"\n");
  ASSERT_TRUE(onlyMaps);
  EXPECT_EQ(onlyMaps->Name, "");
  EXPECT_EQ(onlyMaps->Maps, (std::vector<std::string>{"a", "b"}));

  EXPECT_FALSE(parseMissionScript("m.txt", "p", "\"mission\" { \"Author\" \"x\" }"));
  EXPECT_FALSE(parseMissionScript("m.txt", "p", ""));
  // Over-long values do not match at all.
  EXPECT_FALSE(parseMissionScript("m.txt", "p", "\"Name\" \"" + std::string(65, 'n') + "\"\n"));
}

TEST(MyMapsMission, CampaignIndexOf) {
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"missions/campaign1.txt", 1},
      {"missions/campaign12.txt", 12},
      {"missions/campaign007.txt", 7},
      {"campaign3.txt", 3},
      {"missions/campaign.txt", 1073741824},
      {"missions/campaignx.txt", 1073741824},
      {"missions/Campaign2.txt", 1073741824},  // "campaign" is matched case-sensitively
      {"missions/campaign2.TXT", 1073741824},
      {"missions/5.txt", 5},
      {"missions/campaign99999999999.txt", 1073741824},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(campaignIndexOf(path), want) << path;
}

}  // namespace
}  // namespace quivlet::mymaps

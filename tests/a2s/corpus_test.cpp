// Real captures from other A2S clients' test suites, checked against the values their
// own tests assert (../shared/corpus/a2s/*/expected.json).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "a2s/protocol.h"
#include "a2s/split.h"

namespace quivlet::a2s {
namespace {

namespace fs = std::filesystem;
// QUIVLET_CORPUS_DIR comes from the build, and the captures live in its a2s subdirectory.
const fs::path kCorpus = fs::path(QUIVLET_CORPUS_DIR) / "a2s";

// An unbraced if, so it must stand as its own statement. It skips the test rather than failing it
// when the corpus directory is absent.
#define REQUIRE_CORPUS() \
  if (!fs::exists(kCorpus)) GTEST_SKIP() << "A2S corpus not found at " << kCorpus

// Reads the whole capture as raw bytes. A missing file records a failure but still returns empty
// Bytes, so the test goes on and fails in its later checks.
Bytes load(const std::string& rel) {
  std::ifstream in(kCorpus / rel, std::ios::binary);
  EXPECT_TRUE(in) << rel;
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Throws if the project's expected.json is missing or malformed, because parsing an empty stream
// fails.
nlohmann::json expected(const std::string& project) {
  std::ifstream in(kCorpus / project / "expected.json");
  return nlohmann::json::parse(in);
}

// Maps the expected.json word to the label parse_info stores in ServerType. Any word other than
// dedicated or listen falls through to the SourceTV label.
std::string type_label(const std::string& word) {
  return word == "dedicated" ? "专用服务器" : word == "listen" ? "非专用服务器" : "SourceTV";
}
// Any word other than linux or windows falls through to Mac.
std::string env_label(const std::string& word) {
  return word == "linux" ? "Linux" : word == "windows" ? "Windows" : "Mac";
}

TEST(A2sCorpus, InfoAnswersWithAndWithoutExtraData) {
  REQUIRE_CORPUS();
  struct Case {
    std::string file;
    nlohmann::json info;
  };
  nlohmann::json ssq = expected("libssq"), elixir = expected("elixir-a2s");
  // One capture comes from the first project and three from the second. Their expected.json files
  // nest the info values under each file name.
  std::vector<Case> cases{{"libssq/info_css.bin", ssq["info_css.bin"]["info"]}};
  for (const char* f : {"hll_info.bin", "squad_info.bin", "valheim_info.bin"})
    cases.push_back({std::string("elixir-a2s/") + f, elixir[f]["info"]});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes data = load(c.file);
    // The answer type is checked first, so a capture of the wrong kind stops the case before it is
    // parsed.
    ASSERT_EQ(answer_type(data), kTypeInfo);
    ServerQueryResult r;
    parse_info(data, r);
    const nlohmann::json& e = c.info;
    EXPECT_EQ(r.Name, e["name"].get<std::string>());
    EXPECT_EQ(r.Map, e["map"].get<std::string>());
    EXPECT_EQ(r.GameDesc, e["game"].get<std::string>());
    EXPECT_EQ(r.PlayersOnline, e["players"].get<int>());
    EXPECT_EQ(r.PlayersMax, e["max_players"].get<int>());
    EXPECT_EQ(r.Bots, e["bots"].get<int>());
    EXPECT_EQ(r.ServerType, type_label(e["server_type"]));
    EXPECT_EQ(r.Environment, env_label(e["environment"]));
    // The two projects record vac differently, as a boolean or as a word, and only the word
    // secured counts as true.
    bool vac = e["vac"].is_boolean() ? e["vac"].get<bool>() : e["vac"] == "secured";
    EXPECT_EQ(r.Vac, vac);
    EXPECT_EQ(r.Version, e["version"].get<std::string>());
    // A missing keywords entry means the answer has no extra data, so Keywords must stay empty.
    EXPECT_EQ(r.Keywords, e.value("keywords", std::string()));
  }
}

TEST(A2sCorpus, InfoWithAllExtraDataFieldsAndUtf8Name) {
  REQUIRE_CORPUS();
  nlohmann::json e = expected("libssq")["info_tf2.bin"]["info"];
  ServerQueryResult r;
  parse_info(load("libssq/info_tf2.bin"), r);
  // Lengths are compared in bytes, since the name holds control bytes and multi-byte UTF-8.
  ASSERT_EQ(r.Name.size(), e["name_len"].get<size_t>());
  // The name starts with 24 bytes of 0x01, then text, and ends with one three-byte UTF-8 sequence.
  EXPECT_EQ(r.Name.substr(0, 24), std::string(24, '\x01'));
  EXPECT_EQ(r.Name.substr(24, 25), "skial.com | PAYLOAD+ | US");
  EXPECT_EQ(r.Name.substr(r.Name.size() - 3), "\xE2\x96\x88");
  EXPECT_EQ(r.Map, e["map"].get<std::string>());
  EXPECT_EQ(r.GameDesc, e["game"].get<std::string>());
  EXPECT_EQ(r.GameDesc.size(), e["game_len"].get<size_t>());
  EXPECT_EQ(r.PlayersOnline, 32);
  EXPECT_EQ(r.PlayersMax, 32);
  EXPECT_TRUE(r.Vac);
  EXPECT_EQ(r.Version, "7182415");
  EXPECT_EQ(r.Keywords, e["keywords"].get<std::string>());
  EXPECT_EQ(r.Keywords.size(), 95u);
}

TEST(A2sCorpus, ChallengeAnswerIsNotAnInfoAnswer) {
  REQUIRE_CORPUS();
  Bytes data = load("libssq/chall_example_0.bin");
  EXPECT_NE(answer_type(data), kTypeInfo);
  auto ch = challenge_of(data);
  ASSERT_TRUE(ch);
  // Reads the four challenge bytes as a little-endian value to compare with the hex string in
  // expected.json, which stoul parses in base 16.
  uint32_t value = uint32_t((*ch)[0]) | uint32_t((*ch)[1]) << 8 | uint32_t((*ch)[2]) << 16 |
                   uint32_t((*ch)[3]) << 24;
  EXPECT_EQ(value,
            std::stoul(expected("libssq")["chall_example_0.bin"]["challenge"].get<std::string>(),
                       nullptr, 16));
  // The challenge goes back byte for byte after the 25-byte request.
  Bytes req = info_request(*ch);
  // 29 bytes: the 25-byte request followed by the 4 challenge bytes.
  ASSERT_EQ(req.size(), 29u);
  // In the answer the challenge follows the FF FF FF FF header and the type byte, so it starts at
  // offset 5.
  EXPECT_TRUE(std::equal(req.begin() + 25, req.end(), data.begin() + 5));
}

TEST(A2sCorpus, PlayerLists) {
  REQUIRE_CORPUS();
  struct Case {
    std::string file;
    nlohmann::json players;
    double tolerance;  // libssq prints its durations with 6 decimals
  };
  // A tolerance of 0 makes EXPECT_NEAR an exact comparison of the float32 durations.
  std::vector<Case> cases{
      {"libssq/player_example_0.bin", expected("libssq")["player_example_0.bin"]["players"], 1e-4},
      {"elixir-a2s/valheim_player.bin",
       expected("elixir-a2s")["valheim_player.bin"]["players"]["players"], 0},
      {"elixir-a2s/gmod_player.bin",
       expected("elixir-a2s")["gmod_player.bin"]["players"]["players"], 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes data = load(c.file);
    ASSERT_EQ(answer_type(data), kTypePlayers);
    std::vector<A2SPlayer> got = parse_players(data);
    // Sizes must match before indexing, so a short parse cannot read past c.players.
    ASSERT_EQ(got.size(), c.players.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].Name, c.players[i]["name"].get<std::string>());
      EXPECT_EQ(got[i].Score, c.players[i]["score"].get<int>());
      EXPECT_NEAR(got[i].Duration, c.players[i]["duration"].get<double>(), c.tolerance);
    }
  }
}

// The values the corpus notes transcribe from the source projects, written out here so a
// wrong expected.json could not hide a wrong parse.
TEST(A2sCorpus, ValuesTheSourceProjectsAssert) {
  REQUIRE_CORPUS();
  ServerQueryResult css;
  parse_info(load("libssq/info_css.bin"), css);
  EXPECT_EQ(css.Name, "game2xs.com Counter-Strike Source #1");
  EXPECT_EQ(css.Map, "de_dust");
  EXPECT_EQ(css.GameDesc, "Counter-Strike: Source");
  EXPECT_EQ(css.PlayersOnline, 5);
  EXPECT_EQ(css.PlayersMax, 16);
  EXPECT_EQ(css.Bots, 4);
  EXPECT_EQ(css.ServerType, "专用服务器");
  EXPECT_EQ(css.Environment, "Linux");
  EXPECT_FALSE(css.Vac);
  EXPECT_EQ(css.Version, "1.0.0.22");

  ServerQueryResult tf2;
  parse_info(load("libssq/info_tf2.bin"), tf2);
  EXPECT_EQ(tf2.Name.size(), 62u);
  EXPECT_EQ(tf2.Map, "pl_badwater_pro_v12_skial");
  EXPECT_EQ(tf2.GameDesc, "\xE2\x96\x88\xE2\x96\x88 Skial \xE2\x96\x88\xE2\x96\x88");  // ██ Skial ██
  EXPECT_EQ(tf2.Version, "7182415");
  EXPECT_TRUE(tf2.Keywords.starts_with("skial,stats,")) << tf2.Keywords;
  EXPECT_TRUE(tf2.Keywords.ends_with(",payload")) << tf2.Keywords;

  ServerQueryResult hll;
  parse_info(load("elixir-a2s/hll_info.bin"), hll);
  EXPECT_EQ(hll.Name, "Glow's Battlegrounds :: Event Server :: discord.gg/glows");
  EXPECT_EQ(hll.Map, "SME");
  EXPECT_EQ(hll.PlayersOnline, 91);
  EXPECT_EQ(hll.PlayersMax, 100);
  EXPECT_EQ(hll.Environment, "Windows");
  EXPECT_TRUE(hll.Vac);
  EXPECT_EQ(hll.Version, "0.1.1.0");
  EXPECT_TRUE(hll.Keywords.starts_with("GS:")) << hll.Keywords;

  ServerQueryResult valheim;
  parse_info(load("elixir-a2s/valheim_info.bin"), valheim);
  EXPECT_EQ(valheim.Map, "Jotunheim (discord.gg/WmRVCMMR5");  // cut short by the server
  EXPECT_EQ(valheim.GameDesc, "");

  auto challenge = challenge_of(load("libssq/chall_example_0.bin"));
  ASSERT_TRUE(challenge);
  EXPECT_EQ(*challenge, (Challenge{0x4B, 0xA1, 0xD5, 0x22}));  // 0x22D5A14B, little-endian

  std::vector<A2SPlayer> two = parse_players(load("libssq/player_example_0.bin"));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].Name, "[D]---->T.N.W<----");
  EXPECT_EQ(two[0].Score, 14);
  EXPECT_NEAR(two[0].Duration, 514.370361, 1e-4);
  EXPECT_EQ(two[1].Name, "Killer !!!");
  EXPECT_EQ(two[1].Score, 5);
  EXPECT_NEAR(two[1].Duration, 434.284454, 1e-4);

  std::vector<A2SPlayer> valheimPlayers = parse_players(load("elixir-a2s/valheim_player.bin"));
  ASSERT_EQ(valheimPlayers.size(), 36u);
  for (const A2SPlayer& p : valheimPlayers) {
    EXPECT_EQ(p.Name, "");
    EXPECT_EQ(p.Score, 0);
  }
  EXPECT_EQ(valheimPlayers[0].Duration, 63715.08984375);  // a float32, exactly
  EXPECT_EQ(parse_players(load("elixir-a2s/gmod_player.bin")).size(), 113u);
}

std::vector<Bytes> rules_fragments() {
  std::vector<Bytes> parts;
  for (int i = 0; i < 5; ++i)
    parts.push_back(load("libssq/rules_tf2_" + std::to_string(i) + ".bin"));
  return parts;
}

TEST(A2sCorpus, FiveFragmentSplitAnswerReassembles) {
  REQUIRE_CORPUS();
  nlohmann::json e = expected("libssq")["rules_tf2_0..4.bin"];
  std::vector<Bytes> parts = rules_fragments();
  // In order, reversed, and shuffled with duplicates: the same answer every time.
  std::vector<std::vector<int>> orders{{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 2, 0, 4, 0, 1, 3}};
  for (const auto& order : orders) {
    SplitAssembler a;
    // st starts Incomplete, so the assert at the top of the loop catches any add that completed
    // before the last step. For {2, 2, 0, 4, 0, 1, 3}, completion may only come on the seventh
    // add, so duplicates must not count twice.
    SplitAssembler::Status st = SplitAssembler::Status::Incomplete;
    for (size_t k = 0; k < order.size(); ++k) {
      ASSERT_EQ(st, SplitAssembler::Status::Incomplete) << "completed early at step " << k;
      st = a.add(parts[order[k]]);
    }
    ASSERT_EQ(st, SplitAssembler::Status::Complete);
    const Bytes& answer = a.answer();
    EXPECT_EQ(answer.size(), e["reassembled_len"].get<size_t>());
    // The reassembled answer begins with the ordinary single-datagram header, so every split
    // header has been stripped.
    EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 7),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x45, 0xE0, 0x00}));
    // Compares the bytes at off with s. The string_views below carry explicit lengths so that the
    // trailing NUL is compared too.
    auto at = [&](size_t off, std::string_view s) {
      return std::string(answer.begin() + ptrdiff_t(off),
                         answer.begin() + ptrdiff_t(off + s.size())) == s;
    };
    EXPECT_TRUE(at(7, std::string_view("brimmunity_version\0", 19)));
    // The first rule's 19-byte name starts at 7, so its value starts at 7 + 19 = 26; likewise 5704
    // + 17 = 5721.
    EXPECT_TRUE(at(26, std::string_view("1.1.1p\0", 7)));
    EXPECT_TRUE(at(5704, std::string_view("tv_relaypassword\0", 17)));
    EXPECT_TRUE(at(5721, std::string_view("0\0", 2)));
  }
}

TEST(A2sCorpus, SplitFragmentOfAnotherAnswerIsNotMixedIn) {
  REQUIRE_CORPUS();
  std::vector<Bytes> parts = rules_fragments();
  // Byte 4 is the low byte of the little-endian answer id. With one fragment claiming another
  // answer, the five never form one set, so every add stays Incomplete.
  parts[3][4] ^= 0x01;  // another answer id
  SplitAssembler a;
  for (const Bytes& p : parts) EXPECT_EQ(a.add(p), SplitAssembler::Status::Incomplete);
}

TEST(A2sCorpus, WikiExamplesParseWithoutSurprises) {
  REQUIRE_CORPUS();
  for (const char* f :
       {"info_rag-doll-kung-fu.bin", "info_sin-1-multiplayer.bin", "info_the-ship.bin"}) {
    SCOPED_TRACE(f);
    Bytes data = load(std::string("libssq/") + f);
    ServerQueryResult r;
    parse_info(data, r);
    EXPECT_FALSE(r.Name.empty());
    EXPECT_FALSE(r.Map.empty());
    // Every prefix of a real answer parses too (fields cut by the end read as empty).
    for (size_t n = 0; n <= data.size(); ++n) parse_info(ByteView(data.data(), n), r);
  }
}

}  // namespace
}  // namespace quivlet::a2s

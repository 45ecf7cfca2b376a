// Packet builders, the lenient parsers, labels, JSON shapes and addresses.
#include "a2s/protocol.h"

#include <gtest/gtest.h>

#include "a2s/address.h"
#include "a2s/fake_server.h"
#include "a2s/local_query.h"
#include "a2s/split.h"

namespace quivlet::a2s {
namespace {

using testing::info_answer;
using testing::InfoFields;
using testing::players_answer;

// The info request is the four 0xFF header bytes, the type byte 'T', the 19 characters of "Source
// Engine Query" and their terminating zero, so 4 + 1 + 19 + 1 = 25 bytes. A challenge appends its
// four bytes unchanged, giving 29, and leaves the first 25 untouched.
TEST(A2sPackets, RequestsAreByteExact) {
  Bytes info = info_request();
  ASSERT_EQ(info.size(), 25u);
  EXPECT_EQ(std::string(info.begin(), info.end()),
            std::string("\xFF\xFF\xFF\xFFTSource Engine Query\0", 25));
  Challenge ch{0x01, 0x00, 0xFE, 0x7F};
  Bytes with = info_request(ch);
  ASSERT_EQ(with.size(), 29u);
  EXPECT_TRUE(std::equal(info.begin(), info.end(), with.begin()));
  EXPECT_EQ(Bytes(with.begin() + 25, with.end()), Bytes(ch.begin(), ch.end()));
  // The player request is header, 'U', then the four challenge bytes exactly as given. With
  // kNoChallenge those four bytes are all 0xFF.
  EXPECT_EQ(player_request(kNoChallenge),
            (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'U', 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(player_request(ch), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'U', 0x01, 0x00, 0xFE, 0x7F}));
}

// Only the type byte at offset 4 and the length are checked. 'A' with four challenge bytes (nine
// in all) is accepted, eight bytes are not, and type 'I' is not.
TEST(A2sPackets, ChallengeNeedsTypeAndNineBytes) {
  EXPECT_TRUE(challenge_of(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'A', 1, 2, 3, 4}));
  EXPECT_FALSE(challenge_of(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'A', 1, 2, 3}));
  EXPECT_FALSE(challenge_of(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'I', 1, 2, 3, 4}));
  // The header bytes are not examined.
  EXPECT_TRUE(challenge_of(Bytes{0, 0, 0, 0, 'A', 1, 2, 3, 4}));
  // An answer that ends after the header has no type byte, and answer_type reports it as 0.
  EXPECT_EQ(answer_type(Bytes{0xFF, 0xFF, 0xFF, 0xFF}), 0);
}

// Keywords starts out as "stale" and must come back empty. parse_info therefore clears fields that
// the answer does not carry instead of leaving what the record held.
TEST(A2sParse, InfoWithoutExtraDataHasNoKeywords) {
  InfoFields f;
  f.type = 'p';
  f.env = 'w';
  f.vac = 0;
  ServerQueryResult r;
  r.Keywords = "stale";
  parse_info(info_answer(f), r);
  EXPECT_EQ(r.Name, "Fake Server");
  EXPECT_EQ(r.GameDesc, "Left 4 Dead 2");
  EXPECT_EQ(r.ServerType, "SourceTV");
  EXPECT_EQ(r.Environment, "Windows");
  EXPECT_FALSE(r.Vac);
  EXPECT_EQ(r.Keywords, "");
}

TEST(A2sParse, InfoCutAnywhereReadsZeroOrWhatIsLeft) {
  InfoFields f;
  f.keywords = "coop,versus";
  Bytes full = info_answer(f);
  ServerQueryResult whole;
  parse_info(full, whole);
  ASSERT_EQ(whole.Keywords, "coop,versus");
  // Cut inside the name: the name is what arrived, everything later is empty or zero.
  ServerQueryResult cut;
  // Nine bytes are the header (4), the type 'I' (1), the protocol byte (1) and three name bytes,
  // which gives "Fak". Type, map and player counts are never reached, so they read as empty or
  // zero, and the type gets the label that letter 0 gets below.
  parse_info(ByteView(full.data(), 9), cut);
  EXPECT_EQ(cut.Name, "Fak");
  EXPECT_EQ(cut.Map, "");
  EXPECT_EQ(cut.PlayersMax, 0);
  EXPECT_EQ(cut.ServerType, "未知");
  // Cut inside the keywords.
  parse_info(ByteView(full.data(), full.size() - 8 - 4), cut);  // game id, "\0", "sus"
  EXPECT_EQ(cut.Keywords, "coop,ver");
  EXPECT_EQ(cut.Version, "2.2.4.3");
  // Every length from nothing to all of it parses.
  for (size_t n = 0; n <= full.size(); ++n) parse_info(ByteView(full.data(), n), cut);
}

TEST(A2sParse, PlayerListCutMidNameKeepsEarlierPlayers) {
  std::vector<A2SPlayer> players{{"Ellis", 12, 61.5}, {"Rochelle", -3, 1.25}, {"Coach", 0, 0}};
  Bytes full = players_answer(players);
  EXPECT_EQ(parse_players(full), players);
  // The last player record is the index byte (1), "Coach" and its zero (6), score (4) and duration
  // (4), 15 bytes in all. Subtracting them gives the index byte, and +1 gives the name's first
  // byte. Cutting three bytes into the name drops that player entirely.
  size_t coach = full.size() - (1 + 6 + 4 + 4) + 1;  // start of "Coach"
  EXPECT_EQ(parse_players(ByteView(full.data(), coach + 3)),
            (std::vector<A2SPlayer>{players[0], players[1]}));
  // Name complete, score and duration cut: the player stays with zeros.
  std::vector<A2SPlayer> got = parse_players(ByteView(full.data(), coach + 6 + 2));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], (A2SPlayer{"Coach", 0, 0}));
  // A count larger than the players present stops at the end.
  full[5] = 200;
  EXPECT_EQ(parse_players(full).size(), 3u);
  for (size_t n = 0; n <= full.size(); ++n) parse_players(ByteView(full.data(), n));
}

// One letter can name both a server type and an environment: 'l' is non-dedicated and Linux. 'm'
// and 'o' both map to Mac, and any unmapped letter, including 0, gets the same fallback label.
TEST(A2sParse, Labels) {
  struct Case {
    uint8_t letter;
    std::string type, env;
  };
  for (const Case& c : std::vector<Case>{{'d', "专用服务器", "未知"},
                                         {'l', "非专用服务器", "Linux"},
                                         {'p', "SourceTV", "未知"},
                                         {'w', "未知", "Windows"},
                                         {'m', "未知", "Mac"},
                                         {'o', "未知", "Mac"},
                                         {0, "未知", "未知"}}) {
    EXPECT_EQ(server_type_label(c.letter), c.type) << c.letter;
    EXPECT_EQ(environment_label(c.letter), c.env) << c.letter;
  }
}

// An offline record still serialises all 15 keys, with a null player list.
TEST(A2sJson, ResultAndDetailShapes) {
  ServerQueryResult offline;
  offline.Address = "10.0.0.1";
  nlohmann::json j = offline;
  EXPECT_EQ(j["server_address"], "10.0.0.1");
  EXPECT_EQ(j["online"], false);
  EXPECT_TRUE(j["player_list"].is_null());
  EXPECT_EQ(j.size(), 15u);

  ServerQueryResult on = offline;
  on.Online = true;
  on.Vac = true;
  // The duration is a float widened to double, and the JSON must carry that exact double and read
  // back equal.
  on.PlayerList = std::vector<A2SPlayer>{{"Nick", 7, double(514.370361f)}};
  j = on;
  EXPECT_EQ(j["player_list"][0]["name"], "Nick");
  EXPECT_EQ(j["player_list"][0]["duration"].get<double>(), double(514.370361f));
  EXPECT_EQ(j.get<ServerQueryResult>().PlayerList, on.PlayerList);

  // The detail response turns Vac into the integers 1 or 0 and gives an empty array where the
  // record has no player list, rather than null.
  nlohmann::json d = server_detail_response(on);
  EXPECT_EQ(d["success"], true);
  EXPECT_EQ(d["data"]["vac"], 1);
  EXPECT_EQ(d["data"]["player_list"].size(), 1u);
  d = server_detail_response(offline);
  EXPECT_EQ(d["data"]["vac"], 0);
  EXPECT_TRUE(d["data"]["player_list"].is_array());
  EXPECT_TRUE(d["data"]["player_list"].empty());
}

// A missing port is completed with 27015. When splitting, IPv6 hosts need brackets, the port must
// be a plain decimal number from 0 to 65535, and an empty host or port is rejected.
TEST(A2sAddress, CompletionAndSplitting) {
  EXPECT_EQ(complete_address("1.2.3.4"), "1.2.3.4:27015");
  EXPECT_EQ(complete_address("1.2.3.4:27016"), "1.2.3.4:27016");
  EXPECT_EQ(complete_address("l4d2.example"), "l4d2.example:27015");
  struct Case {
    std::string in;
    std::optional<std::string> host;
    uint16_t port;
  };
  for (const Case& c : std::vector<Case>{{"1.2.3.4:27015", "1.2.3.4", 27015},
                                         {"[::1]:27020", "::1", 27020},
                                         {"name.example:0", "name.example", 0},
                                         {"::1", std::nullopt, 0},
                                         {":27015", std::nullopt, 0},
                                         {"1.2.3.4:", std::nullopt, 0},
                                         {"1.2.3.4:65536", std::nullopt, 0},
                                         {"1.2.3.4:27x", std::nullopt, 0},
                                         {"1.2.3.4:-1", std::nullopt, 0}}) {
    auto hp = split_host_port(c.in);
    ASSERT_EQ(hp.has_value(), c.host.has_value()) << c.in;
    if (hp) {
      EXPECT_EQ(hp->host, *c.host);
      EXPECT_EQ(hp->port, c.port);
    }
  }
}

// Split id 0x80000001 has its top bit set, which the test treats as a compressed answer. add
// refuses it at the very first fragment.
TEST(A2sSplit, CompressedTooManyAndTornFragments) {
  Bytes answer = players_answer({{"Zoey", 1, 2}});
  std::vector<Bytes> parts = testing::split_answer(answer, 0x80000001u, 8);
  SplitAssembler compressed;
  EXPECT_EQ(compressed.add(parts[0]), SplitAssembler::Status::Failed);

  // Header FE FF FF FF, id 1, then a total of kMaxFragments + 1 at offset 8. A total above the
  // limit fails at once.
  Bytes many{0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, uint8_t(kMaxFragments + 1), 0, 0, 0};
  EXPECT_EQ(SplitAssembler().add(many), SplitAssembler::Status::Failed);

  // Torn headers and out-of-range numbers are skipped, the answer still completes.
  parts = testing::split_answer(answer, 7, 8);
  SplitAssembler a;
  // A six-byte packet is shorter than a split header. It is ignored rather than failing the
  // answer.
  EXPECT_EQ(a.add(Bytes{0xFE, 0xFF, 0xFF, 0xFF, 7, 0}), SplitAssembler::Status::Incomplete);
  Bytes beyond = parts[0];
  // Offset 9 is the fragment number. Setting it to parts.size() is one past the last valid number,
  // so the fragment is skipped.
  beyond[9] = uint8_t(parts.size());
  EXPECT_EQ(a.add(beyond), SplitAssembler::Status::Incomplete);
  SplitAssembler::Status st{};
  for (const Bytes& p : parts) st = a.add(p);
  ASSERT_EQ(st, SplitAssembler::Status::Complete);
  EXPECT_EQ(a.answer(), answer);

  // More payload than we hold for one answer.
  SplitAssembler big;
  // Each fragment carries 4000 payload bytes under a header whose total is kMaxFragments. The
  // assembler must report Failed before it reports Complete, so it caps the payload it holds for
  // one answer.
  Bytes huge(kSplitHeaderBytes + 4000, 0);
  std::copy_n(Bytes{0xFE, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0, uint8_t(kMaxFragments), 0}.begin(), 10,
              huge.begin());
  st = SplitAssembler::Status::Incomplete;
  for (unsigned i = 0; i < kMaxFragments && st == SplitAssembler::Status::Incomplete; ++i) {
    huge[9] = uint8_t(i);
    st = big.add(huge);
  }
  EXPECT_EQ(st, SplitAssembler::Status::Failed);
}

}  // namespace
}  // namespace quivlet::a2s

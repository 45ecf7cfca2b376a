// The Source engine server query protocol (A2S), as far as the server browser uses it.
//
// Every datagram starts with a 32-bit little-endian header; multi-byte numbers are
// little-endian; a "string" is the bytes up to a zero byte.
//
//   single answer   FF FF FF FF  <type byte> <body...>
//   split fragment  FE FF FF FF  id:u32  total:u8  number:u8  size:u16  <payload...>
//                   (payload starts at byte 12; the payloads of fragments 0..total-1
//                   joined in order form one single answer; bit 31 of id marks a
//                   compressed answer, which we do not accept)
//
//   A2S_INFO request    FF FF FF FF 'T' "Source Engine Query\0"            25 bytes
//                       ... followed by the 4 challenge bytes as received    29 bytes
//   challenge answer    FF FF FF FF 'A' challenge[4]
//   A2S_INFO answer     FF FF FF FF 'I' protocol:u8 name map folder game appid:u16
//                       players:u8 max:u8 bots:u8 type:char env:char visibility:u8
//                       vac:u8 version [edf:u8 [0x80 port:u16] [0x10 steamid:u64]
//                       [0x40 tvport:u16 tvname] [0x20 keywords] [0x01 gameid:u64]]
//   A2S_PLAYER request  FF FF FF FF 'U' challenge[4]   (first request: FF FF FF FF)
//   A2S_PLAYER answer   FF FF FF FF 'D' count:u8 { index:u8 name score:i32 duration:f32 }
//
// Parsing is lenient: the first four bytes are not examined, byte 4 alone says what an
// answer is, and a field cut by the end of the datagram reads as zero (numbers) or as
// the bytes up to the end (strings). No parser here reads outside its input.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/json_out.h"

namespace quivlet::a2s {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;
using Challenge = std::array<uint8_t, 4>;

struct A2SPlayer {
  std::string Name;
  int32_t Score = 0;
  double Duration = 0;  // seconds connected (a 32-bit float on the wire)

  bool operator==(const A2SPlayer&) const = default;
};

// One queried address. A server that did not answer has only Address set.
struct ServerQueryResult {
  std::string Address;  // exactly as the caller gave it
  bool Online = false;
  std::string Name;
  std::string Map;
  int PlayersOnline = 0;
  int PlayersMax = 0;
  int Bots = 0;
  std::string ServerType;   // label, see server_type_label
  std::string Environment;  // label, see environment_label
  bool Vac = false;
  std::string Version;
  std::string GameDesc;
  std::string Keywords;
  int64_t Ping = 0;  // whole milliseconds, challenge round trip included
  std::optional<std::vector<A2SPlayer>> PlayerList;  // null: the list failed or was empty
};

// {"name", "score", "duration"}
void to_json(nlohmann::json& j, const A2SPlayer& p);
void from_json(const nlohmann::json& j, A2SPlayer& p);
// {"server_address", "online", "name", "map", "players_online", "players_max", "bots",
//  "server_type", "environment", "vac", "version", "game_desc", "keywords", "ping",
//  "player_list" (null or a list)}
void to_json(nlohmann::json& j, const ServerQueryResult& r);
void from_json(const nlohmann::json& j, ServerQueryResult& r);
// The bytes of the trees' dumps, written without the trees (one per server of a local query).
void write_json(util::JsonOut& out, const A2SPlayer& p);
void write_json(util::JsonOut& out, const ServerQueryResult& r);

inline constexpr uint8_t kTypeChallenge = 'A';
inline constexpr uint8_t kTypeInfo = 'I';
inline constexpr uint8_t kTypePlayers = 'D';
inline constexpr size_t kAnswerBuffer = 4096;  // bytes read per datagram

// Requests.
Bytes info_request();                              // 25 bytes
Bytes info_request(const Challenge& challenge);    // 29 bytes
Bytes player_request(const Challenge& challenge);  // 9 bytes
inline constexpr Challenge kNoChallenge{0xFF, 0xFF, 0xFF, 0xFF};

// Byte 4 of an answer, or 0 when the answer is shorter than 5 bytes.
uint8_t answer_type(ByteView answer);
// Bytes 5..8 of a challenge answer ('A' and at least 9 bytes), else nothing.
std::optional<Challenge> challenge_of(ByteView answer);

// Fills the info fields of `out` from an A2S_INFO answer (from byte 5 on; the type byte
// is the caller's business). Address, Online, Ping and PlayerList are left alone.
void parse_info(ByteView answer, ServerQueryResult& out);
// Players of an A2S_PLAYER answer (from byte 5 on). A name cut by the end of the
// datagram ends the list; the players before it are kept.
std::vector<A2SPlayer> parse_players(ByteView answer);

// "专用服务器", "非专用服务器", "SourceTV"; anything else "未知".
std::string server_type_label(uint8_t letter);
// "Linux", "Mac", "Windows"; anything else "未知".
std::string environment_label(uint8_t letter);

}  // namespace quivlet::a2s

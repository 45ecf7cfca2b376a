/*
 * Builds A2S request datagrams and parses answers into ServerQueryResult records and player lists.
 * Reader walks a byte view with a position that never passes the end, so truncated answers give
 * zeros or partial strings instead of out-of-range reads. parse_info and parse_players both start
 * it at byte 5, past the header and type byte. to_json and from_json map records to nlohmann
 * trees, and write_json emits the same keys directly into a JsonOut.
 */
#include "a2s/protocol.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quivlet::a2s {

namespace {

// The explicit length keeps the trailing zero byte in the view; built from the literal alone the
// view would stop before it. Header 5 plus 20 gives the 25-byte request.
constexpr std::string_view kInfoPayload{"Source Engine Query\0", 20};

// Lenient little-endian reader: reads past the end yield zero or what is left.
class Reader {
 public:
  // The start is clamped so pos_ never exceeds the size, which keeps d_.size() - pos_ in number
  // and skip from wrapping around.
  explicit Reader(ByteView data, size_t pos = 0) : d_(data), pos_(std::min(pos, data.size())) {}

  bool at_end() const { return pos_ >= d_.size(); }

  uint64_t number(size_t width) {
    // A number cut by the end is not assembled from partial bytes: with one byte left, number(2)
    // returns 0 and leaves the reader at the end.
    if (d_.size() - pos_ < width) {
      pos_ = d_.size();
      return 0;
    }
    uint64_t v = 0;
    // Byte i is shifted by 8*i, so the bytes 34 12 read as 0x1234.
    for (size_t i = 0; i < width; ++i) v |= uint64_t(d_[pos_ + i]) << (8 * i);
    pos_ += width;
    return v;
  }
  uint8_t u8() { return uint8_t(number(1)); }
  void skip(size_t n) { pos_ += std::min(n, d_.size() - pos_); }

  // Bytes up to the next zero byte (consumed); `terminated` tells whether one was found.
  std::string string(bool* terminated = nullptr) {
    const uint8_t* begin = d_.data() + pos_;
    const uint8_t* end = d_.data() + d_.size();
    const uint8_t* zero = std::find(begin, end, uint8_t{0});
    std::string s(reinterpret_cast<const char*>(begin), size_t(zero - begin));
    if (terminated) *terminated = zero != end;
    // Moves past the zero byte; with no zero the rest of the data is the string and the reader
    // ends.
    pos_ = zero == end ? d_.size() : size_t(zero - d_.data()) + 1;
    return s;
  }

 private:
  ByteView d_;
  size_t pos_;
};

Bytes header(uint8_t type) { return Bytes{0xFF, 0xFF, 0xFF, 0xFF, type}; }

}  // namespace

Bytes info_request() {
  Bytes b = header('T');
  b.insert(b.end(), kInfoPayload.begin(), kInfoPayload.end());
  return b;
}

// The four challenge bytes go after the 25-byte base request, giving 29 bytes.
Bytes info_request(const Challenge& challenge) {
  Bytes b = info_request();
  b.insert(b.end(), challenge.begin(), challenge.end());
  return b;
}

Bytes player_request(const Challenge& challenge) {
  Bytes b = header('U');
  b.insert(b.end(), challenge.begin(), challenge.end());
  return b;
}

uint8_t answer_type(ByteView answer) { return answer.size() >= 5 ? answer[4] : 0; }

std::optional<Challenge> challenge_of(ByteView answer) {
  // An 'A' answer shorter than 9 bytes carries no full challenge and yields nothing.
  if (answer.size() < 9 || answer[4] != kTypeChallenge) return std::nullopt;
  return Challenge{answer[5], answer[6], answer[7], answer[8]};
}

void parse_info(ByteView answer, ServerQueryResult& out) {
  Reader r(answer, 5);
  r.u8();  // protocol
  out.Name = r.string();
  out.Map = r.string();
  r.string();  // folder
  out.GameDesc = r.string();
  r.number(2);  // app id
  out.PlayersOnline = r.u8();
  out.PlayersMax = r.u8();
  out.Bots = r.u8();
  out.ServerType = server_type_label(r.u8());
  out.Environment = environment_label(r.u8());
  r.u8();  // visibility
  out.Vac = r.u8() == 1;
  out.Version = r.string();
  // Cleared so a reused record does not keep old keywords when there is no EDF byte or its 0x20
  // bit is off.
  out.Keywords.clear();
  if (r.at_end()) return;
  // The optional fields follow in the fixed order 0x80, 0x10, 0x40, 0x20, 0x01, so each earlier
  // present field must be skipped before the keywords. For edf 0xB1 the reader skips port (2),
  // SteamID (8), then reads keywords, then skips game id (8).
  uint8_t edf = r.u8();
  if (edf & 0x80) r.number(2);  // game port
  if (edf & 0x10) r.number(8);  // server SteamID
  if (edf & 0x40) {
    r.number(2);  // spectator port
    r.string();   // spectator name
  }
  if (edf & 0x20) out.Keywords = r.string();
  if (edf & 0x01) r.number(8);  // game id
}

std::vector<A2SPlayer> parse_players(ByteView answer) {
  std::vector<A2SPlayer> players;
  // Fewer than 6 bytes means there is no count byte, so the list is empty.
  if (answer.size() < 6) return players;
  Reader r(answer, 5);
  unsigned count = r.u8();
  players.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    r.u8();  // index
    bool terminated = false;
    A2SPlayer p;
    p.Name = r.string(&terminated);
    // A name without its zero byte ends the list and that player is dropped. A player whose score
    // or duration is cut still gets added with zeros there.
    if (!terminated) break;
    // The unsigned bits are reinterpreted as signed, so FF FF FF FF reads as -1.
    p.Score = int32_t(uint32_t(r.number(4)));
    // The four bytes are the float's bit pattern, which is bit-cast and then widened to double.
    p.Duration = double(std::bit_cast<float>(uint32_t(r.number(4))));
    players.push_back(std::move(p));
  }
  return players;
}

std::string server_type_label(uint8_t letter) {
  switch (letter) {
    case 'd':
      return "专用服务器";
    case 'l':
      return "非专用服务器";
    case 'p':
      return "SourceTV";
    default:
      return "未知";
  }
}

std::string environment_label(uint8_t letter) {
  switch (letter) {
    case 'l':
      return "Linux";
    case 'm':
    // Both 'm' and 'o' map to the same label.
    case 'o':
      return "Mac";
    case 'w':
      return "Windows";
    default:
      return "未知";
  }
}

void to_json(nlohmann::json& j, const A2SPlayer& p) {
  j = nlohmann::json{{"name", p.Name}, {"score", p.Score}, {"duration", p.Duration}};
}

// Missing keys fall back to empty or zero values.
void from_json(const nlohmann::json& j, A2SPlayer& p) {
  p.Name = j.value("name", "");
  p.Score = j.value("score", 0);
  p.Duration = j.value("duration", 0.0);
}

void to_json(nlohmann::json& j, const ServerQueryResult& r) {
  j = nlohmann::json{{"server_address", r.Address},
                     {"online", r.Online},
                     {"name", r.Name},
                     {"map", r.Map},
                     {"players_online", r.PlayersOnline},
                     {"players_max", r.PlayersMax},
                     {"bots", r.Bots},
                     {"server_type", r.ServerType},
                     {"environment", r.Environment},
                     {"vac", r.Vac},
                     {"version", r.Version},
                     {"game_desc", r.GameDesc},
                     {"keywords", r.Keywords},
                     {"ping", r.Ping}};
  if (r.PlayerList)
    j["player_list"] = *r.PlayerList;
  else
    j["player_list"] = nullptr;
}

void write_json(util::JsonOut& out, const A2SPlayer& p) {
  // The tree's key order.
  out.begin_object();
  out.field("duration", p.Duration);
  out.field("name", p.Name);
  out.field("score", p.Score);
  out.end_object();
}

// Keys are written in alphabetical order, which is the order nlohmann's default object keeps, so
// the text matches to_json's dump.
void write_json(util::JsonOut& out, const ServerQueryResult& r) {
  out.begin_object();
  out.field("bots", r.Bots);
  out.field("environment", r.Environment);
  out.field("game_desc", r.GameDesc);
  out.field("keywords", r.Keywords);
  out.field("map", r.Map);
  out.field("name", r.Name);
  out.field("online", r.Online);
  out.field("ping", r.Ping);
  out.key("player_list");
  // Null when there is no list, as in to_json.
  if (r.PlayerList) write_json(out, *r.PlayerList);
  else out.null();
  out.field("players_max", r.PlayersMax);
  out.field("players_online", r.PlayersOnline);
  out.field("server_address", r.Address);
  out.field("server_type", r.ServerType);
  out.field("vac", r.Vac);
  out.field("version", r.Version);
  out.end_object();
}

void from_json(const nlohmann::json& j, ServerQueryResult& r) {
  r.Address = j.value("server_address", "");
  r.Online = j.value("online", false);
  r.Name = j.value("name", "");
  r.Map = j.value("map", "");
  r.PlayersOnline = j.value("players_online", 0);
  r.PlayersMax = j.value("players_max", 0);
  r.Bots = j.value("bots", 0);
  r.ServerType = j.value("server_type", "");
  r.Environment = j.value("environment", "");
  r.Vac = j.value("vac", false);
  r.Version = j.value("version", "");
  r.GameDesc = j.value("game_desc", "");
  r.Keywords = j.value("keywords", "");
  // The int64_t default makes value return a 64-bit ping.
  r.Ping = j.value("ping", int64_t{0});
  auto it = j.find("player_list");
  // A null or non-array player_list resets the optional to empty.
  if (it != j.end() && it->is_array())
    r.PlayerList = it->get<std::vector<A2SPlayer>>();
  else
    r.PlayerList.reset();
}

}  // namespace quivlet::a2s

// Fuzz target for the A2S answer parsers and the split-answer assembler.
// The input is a sequence of datagrams: a 2-byte little-endian length before each.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "a2s/protocol.h"
#include "a2s/split.h"

using namespace quivlet::a2s;

namespace {

void parse_answer(ByteView answer) {
  ServerQueryResult r;
  parse_info(answer, r);
  std::vector<A2SPlayer> players = parse_players(answer);
  challenge_of(answer);
  r.PlayerList = std::move(players);
  // What reaches the interface must always encode, and its event text (written without a
  // tree) must be the tree's dump, whatever bytes the names hold.
  std::string tree =
      nlohmann::json(r).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string text;
  quivlet::util::JsonOut out(text);
  write_json(out, r);
  if (text != tree) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteView all(data, size);
  parse_answer(all);

  SplitAssembler assembler;
  size_t pos = 0;
  while (pos + 2 <= size) {
    size_t len = size_t(data[pos]) | size_t(data[pos + 1]) << 8;
    pos += 2;
    len = std::min(len, size - pos);
    ByteView datagram = all.subspan(pos, len);
    pos += len;
    SplitAssembler::Status st = assembler.add(datagram);
    if (st == SplitAssembler::Status::Complete) {
      parse_answer(assembler.answer());
      assembler = SplitAssembler{};
    } else if (st == SplitAssembler::Status::Failed) {
      assembler = SplitAssembler{};
    }
  }
  return 0;
}

// Reassembly of split answers (the layout is described in a2s/protocol.h).
//
// A busy server sends a long answer, typically the player list, as several fragments.
// The assembler takes the datagrams of one exchange in arrival order: fragments may come
// out of order and more than once; the first fragment seen fixes the answer's id and
// fragment count, and fragments of another id (a stale answer) are ignored. A single
// (unsplit) datagram is an answer by itself.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "a2s/protocol.h"

namespace quivlet::a2s {

// Limits that keep a hostile server from making us hold much memory.
inline constexpr unsigned kMaxFragments = 32;
inline constexpr size_t kMaxAnswerBytes = 64 * 1024;
inline constexpr size_t kSplitHeaderBytes = 12;

// True when the datagram carries the split header FE FF FF FF.
bool is_split_fragment(ByteView datagram);

class SplitAssembler {
 public:
  enum class Status {
    Complete,    // answer() holds the whole answer
    Incomplete,  // keep reading
    Failed,      // the answer can never be used (compressed, too large, malformed)
  };

  Status add(ByteView datagram);
  // The answer once add() said Complete.
  const Bytes& answer() const { return answer_; }
  Bytes take_answer() { return std::move(answer_); }

 private:
  bool started_ = false;
  uint32_t id_ = 0;
  unsigned total_ = 0;
  unsigned received_ = 0;
  size_t bytes_ = 0;
  std::vector<std::optional<Bytes>> parts_;
  Bytes answer_;
};

}  // namespace quivlet::a2s

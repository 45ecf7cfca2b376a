/*
 * SplitAssembler::add takes the datagrams of one exchange and reports Complete once answer_ holds
 * a whole answer. An unsplit datagram completes at once. The first fragment fixes id_ and total_
 * and sizes parts_. Later fragments fill empty slots until received_ reaches total_, and then the
 * payloads are joined in fragment-number order.
 */
#include "a2s/split.h"

namespace quivlet::a2s {

namespace {
uint32_t le32(ByteView d, size_t at) {
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
         uint32_t(d[at + 3]) << 24;
}
}  // namespace

bool is_split_fragment(ByteView d) {
  return d.size() >= 4 && d[0] == 0xFE && d[1] == 0xFF && d[2] == 0xFF && d[3] == 0xFF;
}

SplitAssembler::Status SplitAssembler::add(ByteView d) {
  if (!is_split_fragment(d)) {
    answer_.assign(d.begin(), d.end());
    return Status::Complete;
  }
  if (d.size() < kSplitHeaderBytes) return Status::Incomplete;  // a torn fragment
  uint32_t id = le32(d, 4);
  unsigned total = d[8];
  unsigned number = d[9];
  if (!started_) {
    if (id & 0x80000000u) return Status::Failed;  // compressed answer
    if (total == 0 || total > kMaxFragments) return Status::Failed;
    started_ = true;
    id_ = id;
    total_ = total;
    parts_.assign(total, std::nullopt);
  }
  // A fragment of another id or count, or numbered past total_, is ignored rather than failing.
  if (id != id_ || total != total_ || number >= total_) return Status::Incomplete;
  if (parts_[number]) return Status::Incomplete;  // duplicate
  ByteView payload = d.subspan(kSplitHeaderBytes);
  bytes_ += payload.size();
  // The total is checked before storing, so an oversized answer fails without holding the
  // overflowing payload.
  if (bytes_ > kMaxAnswerBytes) return Status::Failed;
  parts_[number].emplace(payload.begin(), payload.end());
  if (++received_ < total_) return Status::Incomplete;
  answer_.clear();
  answer_.reserve(bytes_);
  for (auto& p : parts_) answer_.insert(answer_.end(), p->begin(), p->end());
  parts_.clear();
  return Status::Complete;
}

}  // namespace quivlet::a2s

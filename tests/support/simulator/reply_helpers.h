#pragma once
// Small pieces every simulated command set builds its replies from.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/simulator/simulator.h"

namespace tessaly::sim {

inline Reply refuse(std::uint32_t value = 1) { return Reply{0, value, {}}; }
inline Reply done(std::uint32_t value = 0) { return Reply{1, value, {}}; }

// The part of `whole` that block `blockIndex` of a read carries.
inline Reply slice(TerminalState& s, const Request& r, const Bytes& whole) {
  if (r.blockIndex == 0) s.lastBlockSize = r.dataLength;
  const std::size_t at = std::size_t(r.blockIndex) * s.lastBlockSize;
  Reply reply{1, std::uint32_t(r.valueLow), Bytes(r.dataLength, 0)};
  for (std::size_t i = 0; i < r.dataLength && at + i < whole.size(); ++i) reply.data[i] = whole[at + i];
  return reply;
}

// Places block `blockIndex` of a write into `whole`, growing it as needed.
inline void place(TerminalState& s, const Request& r, Bytes& whole) {
  if (r.blockIndex == 0) s.lastBlockSize = r.dataLength;
  const std::size_t at = std::size_t(r.blockIndex) * s.lastBlockSize;
  if (whole.size() < at + r.data.size()) whole.resize(at + r.data.size());
  std::copy(r.data.begin(), r.data.end(), whole.begin() + std::ptrdiff_t(at));
}

// The records from `from` on, one after another.
inline Bytes join(const std::vector<Bytes>& records, std::size_t from) {
  Bytes out;
  std::size_t size = 0;
  for (std::size_t i = from; i < records.size(); ++i) size += records[i].size();
  out.reserve(size);
  for (std::size_t i = from; i < records.size(); ++i) out.insert(out.end(), records[i].begin(), records[i].end());
  return out;
}

// Block `blockIndex` of a read whose whole data `make()` builds: built once, at the read's first
// block, and the later blocks cut from that. Building the whole log again for every block made a
// long log's read cost grow with its square.
template <class Make>
Reply sliceMadeOnce(TerminalState& s, const Request& r, Make&& make) {
  if (r.blockIndex == 0 || !s.readJoinedValid || s.readCommand != r.command || s.readParam != r.param) {
    s.readJoined = make();
    s.readCommand = r.command;
    s.readParam = r.param;
    s.readJoinedValid = true;
  }
  return slice(s, r, s.readJoined);
}

// Block `blockIndex` of a read of the records from `from` on.
inline Reply sliceOfRecords(TerminalState& s, const Request& r, const std::vector<Bytes>& records, std::size_t from) {
  return sliceMadeOnce(s, r, [&] { return join(records, from); });
}

}  // namespace tessaly::sim

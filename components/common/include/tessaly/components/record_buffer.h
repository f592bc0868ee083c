#pragma once
// The record buffer a read method fills and the get methods walk. It holds the records of the
// last read only; each kind keeps its own count and 1-based position.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace tessaly::components {

enum class RecordKind { Super, General, User, UsbEnroll };

class RecordBuffer {
 public:
  // Largest buffer a read may ask for; counts from a terminal or a file are checked against it.
  static constexpr size_t kMaxBytes = 64u * 1024u * 1024u;

  // count x recordSize + extra, or nullopt when count <= 0, on overflow or beyond kMaxBytes.
  static std::optional<size_t> sizeFor(int64_t count, size_t recordSize, size_t extra);

  // Step 1 of every read: this kind's position 1 and count 0.
  void startRead(RecordKind kind);
  // A zero-filled buffer of `bytes` for a read of `kind`, replacing the previous one; the walk
  // starts at its beginning. 0, or 7 (ERR_NO_MEMORY) leaving no buffer.
  int32_t allocate(RecordKind kind, int64_t bytes);
  std::span<uint8_t> data() { return buffer_; }
  bool hasBuffer() const { return !buffer_.empty(); }

  // After the data arrived: `count` records of `recordSize`, `receivedBytes` of them valid.
  // The walk never goes past the received bytes whatever the count says.
  void loaded(RecordKind kind, int32_t count, size_t recordSize, size_t receivedBytes);
  void setCount(RecordKind kind, int32_t count) { counts_[index(kind)] = count; }
  void release();

  int32_t count(RecordKind kind) const { return counts_[index(kind)]; }
  int32_t position(RecordKind kind) const { return positions_[index(kind)]; }

  // The next record of `kind`, skipping records `accept` refuses (each skip advances the
  // position). At the end: code 6 and the buffer freed. A buffer that holds another kind's
  // records, or none: code 6, nothing read.
  std::optional<std::span<const uint8_t>> next(
      RecordKind kind, int32_t& code,
      const std::function<bool(std::span<const uint8_t>)>& accept = nullptr);

 private:
  static size_t index(RecordKind k) { return static_cast<size_t>(k); }

  std::vector<uint8_t> buffer_;
  std::optional<RecordKind> owner_;
  size_t recordSize_ = 0;
  size_t received_ = 0;
  size_t walk_ = 0;  // byte offset of the next record
  std::array<int32_t, 4> counts_{0, 0, 0, 0};
  std::array<int32_t, 4> positions_{1, 1, 1, 1};
};

}  // namespace tessaly::components

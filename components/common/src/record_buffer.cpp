/*
 * Holds one block of received records and hands them out one by one. The order is startRead,
 * allocate, loaded, then next until it reports ERR_LOG_END. Positions and counts are kept per
 * record kind, but the single buffer belongs to one kind at a time.
 */
#include "tessaly/components/record_buffer.h"

#include <algorithm>
#include <new>

#include "tessaly/components/errors.h"

namespace tessaly::components {

std::optional<size_t> RecordBuffer::sizeFor(int64_t count, size_t recordSize, size_t extra) {
  if (count <= 0 || recordSize == 0) return std::nullopt;
  const uint64_t c = static_cast<uint64_t>(count);
  // Dividing the limit avoids overflow in count times size, and capping extra stops the
  // subtraction from wrapping.
  if (c > (kMaxBytes - std::min(extra, kMaxBytes)) / recordSize) return std::nullopt;
  return static_cast<size_t>(c * recordSize + extra);
}

void RecordBuffer::startRead(RecordKind kind) {
  positions_[index(kind)] = 1;
  counts_[index(kind)] = 0;
}

int32_t RecordBuffer::allocate(RecordKind kind, int64_t bytes) {
  release();
  if (bytes <= 0 || static_cast<uint64_t>(bytes) > kMaxBytes) return ERR_NO_MEMORY;
  try {
    buffer_.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    buffer_.clear();
    return ERR_NO_MEMORY;
  }
  owner_ = kind;
  return ERR_SUCCESS;
}

void RecordBuffer::loaded(RecordKind kind, int32_t count, size_t recordSize, size_t receivedBytes) {
  counts_[index(kind)] = count;
  recordSize_ = recordSize;
  received_ = std::min(receivedBytes, buffer_.size());
  walk_ = 0;
}

void RecordBuffer::release() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  owner_.reset();
  recordSize_ = received_ = walk_ = 0;
}

// The returned span points into buffer_ and dies with the next release or allocate. With 3 records
// of 16 bytes counted but 40 bytes received, two are returned, since 32 + 16 exceeds 40.
std::optional<std::span<const uint8_t>> RecordBuffer::next(
    RecordKind kind, int32_t& code, const std::function<bool(std::span<const uint8_t>)>& accept) {
  const size_t k = index(kind);
  if (!owner_ || *owner_ != kind || recordSize_ == 0) {
    code = ERR_LOG_END;
    return std::nullopt;
  }
  for (;;) {
    if (positions_[k] > counts_[k] || walk_ + recordSize_ > received_) {
      code = ERR_LOG_END;
      release();
      return std::nullopt;
    }
    std::span<const uint8_t> record(buffer_.data() + walk_, recordSize_);
    walk_ += recordSize_;
    ++positions_[k];
    if (!accept || accept(record)) {
      code = ERR_SUCCESS;
      return record;
    }
  }
}

}  // namespace tessaly::components

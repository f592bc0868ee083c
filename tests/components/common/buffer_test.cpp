/*
 * Exercises the buffer that holds the records of a bulk read, and the helpers that convert raw
 * bytes to and from automation and caller arrays. The buffer tests follow one order: start a read
 * for a kind, allocate, fill the bytes, report what was loaded, then step with next until it
 * returns nothing and gives an end code. Two helpers do the loading and the stepping, and the
 * enroll numbers they write and collect show which records a walk returned. The conversion tests
 * use counting byte patterns, so the expected elements follow from their offsets.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "tessaly/automation/variant.h"
#include "tessaly/components/conversions.h"
#include "tessaly/components/errors.h"
#include "tessaly/components/record_buffer.h"
#include "tessaly/components/records.h"

using namespace tessaly::components;
using namespace tessaly::automation;

namespace {

// Loads `flags.size()` GLogRecord8s with enroll numbers 1, 2, ... as a read method would.
void loadGeneral(RecordBuffer& buf, const std::vector<int>& flags, size_t received = SIZE_MAX) {
  // flags must not be empty: sizeFor gives nothing for a count of 0, so the first ASSERT would
  // fail. A failed ASSERT returns from this helper alone, and the calling test carries on.
  buf.startRead(RecordKind::General);
  const int32_t n = static_cast<int32_t>(flags.size());
  auto size = RecordBuffer::sizeFor(n, GLogRecord8::kSize, 80);
  ASSERT_TRUE(size);
  ASSERT_EQ(buf.allocate(RecordKind::General, static_cast<int64_t>(*size)), ERR_SUCCESS);
  for (int32_t i = 0; i < n; ++i) {
    GLogRecord8 r{flags[static_cast<size_t>(i)], 0, i + 1, 0, {2008, 1, 2, 3, 4}};
    r.encode(buf.data().subspan(static_cast<size_t>(i) * 8).first<8>());
  }
  // The default received of SIZE_MAX is clamped to n * 8, so every record counts as arrived; a
  // smaller value imitates a read cut short.
  buf.loaded(RecordKind::General, n, GLogRecord8::kSize, std::min(received, static_cast<size_t>(n) * 8));
}

std::vector<int32_t> walk(RecordBuffer& buf, bool validOnly, int32_t& lastCode) {
  std::vector<int32_t> enrolls;
  auto accept = [](std::span<const uint8_t> r) { return isValidLogFlag(GLogRecord8::decode(r.first<8>()).flag); };
  // The bound ends the loop even if next never reports the end. It also means that a list of more
  // than 100 records would come back cut.
  for (int guard = 0; guard < 100; ++guard) {
    auto rec = validOnly ? buf.next(RecordKind::General, lastCode, accept) : buf.next(RecordKind::General, lastCode);
    if (!rec) break;
    enrolls.push_back(GLogRecord8::decode(rec->first<8>()).enrollNumber);
  }
  return enrolls;
}

TEST(RecordBuffer, AGetBeforeAnyReadEndsWithCodeSix) {
  RecordBuffer buf;
  int32_t code = 0;
  EXPECT_FALSE(buf.next(RecordKind::General, code));
  EXPECT_EQ(code, ERR_LOG_END);
}

TEST(RecordBuffer, WalksEveryRecordThenEndsAndFrees) {
  RecordBuffer buf;
  loadGeneral(buf, {1, 1, 1});
  int32_t code = -1;
  EXPECT_EQ(walk(buf, false, code), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(code, ERR_LOG_END);
  EXPECT_FALSE(buf.hasBuffer());
  // Three records leave the position at 4, and it can still be read after the bytes are freed.
  EXPECT_EQ(buf.position(RecordKind::General), 4);
  EXPECT_FALSE(buf.next(RecordKind::General, code));
  EXPECT_EQ(code, ERR_LOG_END);
}

TEST(RecordBuffer, TheValidOnlyWalkSkipsOtherFlags) {
  RecordBuffer buf;
  loadGeneral(buf, {1, 0, 2, 3});
  int32_t code = -1;
  // Flags 1 and 2 pass while 0 and 3 are skipped, so the second and fourth records drop out and
  // the others keep their own enroll numbers.
  EXPECT_EQ(walk(buf, true, code), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(code, ERR_LOG_END);
  // Reloads the buffer that the last walk freed. No record passes this time, yet the walk must
  // still reach the end and free the bytes.
  loadGeneral(buf, {0, 3});
  EXPECT_TRUE(walk(buf, true, code).empty());
  EXPECT_EQ(code, ERR_LOG_END);
  EXPECT_FALSE(buf.hasBuffer());
}

TEST(RecordBuffer, AWalkOfAnotherKindReadsNothing) {
  RecordBuffer buf;
  loadGeneral(buf, {1, 1});
  buf.setCount(RecordKind::Super, 50);  // a stale count from an earlier read of that kind
  int32_t code = 0;
  // A count of 50 must not be enough to start a walk, because the bytes held belong to the General
  // kind.
  EXPECT_FALSE(buf.next(RecordKind::Super, code));
  EXPECT_EQ(code, ERR_LOG_END);
  // The other kind's records are still there to walk.
  EXPECT_EQ(walk(buf, false, code), (std::vector<int32_t>{1, 2}));
}

TEST(RecordBuffer, AWalkStopsAtTheBytesReceived) {
  RecordBuffer buf;
  // 2 * 8 + 5 is 21 bytes, while a third record would need 24.
  loadGeneral(buf, {1, 1, 1, 1}, 2 * 8 + 5);  // count says 4, only 2 whole records arrived
  int32_t code = 0;
  EXPECT_EQ(walk(buf, false, code), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(code, ERR_LOG_END);
}

TEST(RecordBuffer, SizesFromCountsAreChecked) {
  // The size is count times record size plus the third argument: 3 * 8 + 80 = 104.
  EXPECT_EQ(RecordBuffer::sizeFor(3, 8, 80), 104u);
  EXPECT_EQ(RecordBuffer::sizeFor(250, 20, 200), 5200u);
  EXPECT_FALSE(RecordBuffer::sizeFor(0, 8, 80));
  EXPECT_FALSE(RecordBuffer::sizeFor(-1, 8, 80));
  // This product overflows 64 bits. The next one, 0x7FFFFFFF * 20, would fit in 64 bits but is
  // refused as well.
  EXPECT_FALSE(RecordBuffer::sizeFor(INT64_MAX / 4, 16, 160));
  EXPECT_FALSE(RecordBuffer::sizeFor(0x7FFFFFFF, 20, 200));
  RecordBuffer buf;
  EXPECT_EQ(buf.allocate(RecordKind::User, 0), ERR_NO_MEMORY);
  EXPECT_EQ(buf.allocate(RecordKind::User, -5), ERR_NO_MEMORY);
  EXPECT_FALSE(buf.hasBuffer());
  ASSERT_EQ(buf.allocate(RecordKind::User, 88), ERR_SUCCESS);
  EXPECT_EQ(std::accumulate(buf.data().begin(), buf.data().end(), 0), 0);  // zero-filled
}

TEST(TemplateScrambler, TwiceIsTheIdentityAndOnceFollowsTheRule) {
  std::vector<uint8_t> t(1836);
  for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i * 7 + 3);
  const auto original = t;
  scrambleTemplate(t);
  EXPECT_EQ(t[0], original[0] ^ kTemplateScrambleByte);
  // Byte i is XORed with i % 256 and the constant, so byte 300 uses 44, and for byte 0 the index
  // adds nothing. XOR undoes itself, which is why a second pass restores the template.
  EXPECT_EQ(t[300], original[300] ^ (300 % 256) ^ kTemplateScrambleByte);
  EXPECT_NE(t, original);
  scrambleTemplate(t);
  EXPECT_EQ(t, original);
}

TEST(ArrayConversions, RecordsBecomeI4ArraysInBothPackings) {
  std::vector<uint8_t> rec(1836);
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>(i);
  Variant out = Variant::bstr("old");
  recordToArray(rec, ArrayPacking::FourBytesPerElement, out);
  const SafeArray* a = out.i4VectorOrNull();
  ASSERT_NE(a, nullptr);
  // 1836 bytes at four to an element make 459 elements, with the lowest byte first.
  EXPECT_EQ(a->elements.size(), 459u);
  EXPECT_EQ(a->bounds[0].lowerBound, 0);
  EXPECT_EQ(static_cast<uint32_t>(a->elements[0]), 0x03020100u);

  recordToArray(rec, ArrayPacking::OneElementPerByte, out);
  // Fetched again because the second conversion replaced the array that the old pointer referred
  // to.
  a = out.i4VectorOrNull();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->elements.size(), 1836u);
  // There are now as many elements as bytes, but the data is still packed four to an element.
  // Element 458 holds bytes 1832 to 1835, whose values are 0x28 to 0x2B, and the rest of the array
  // is 0.
  EXPECT_EQ(static_cast<uint32_t>(a->elements[458]), 0x2B2A2928u);
  EXPECT_EQ(a->elements[459], 0);
  EXPECT_EQ(a->elements[1835], 0);

  // Either packing reads back into the same record.
  std::vector<uint8_t> back(1836, 0xEE);
  arrayToRecord(out, back);
  EXPECT_EQ(back, rec);
}

TEST(ArrayConversions, OnlyAOneDimensionalI4ArrayFillsTheRecord) {
  Variant arr = Variant::i4Array({0x04030201, 0x08070605});
  Variant byRef = Variant::refVariant(&arr);
  SafeArray matrix;
  matrix.bounds = {{1, 0}, {2, 0}};
  matrix.elements = {1, 2};
  struct Case {
    const char* label;
    Variant source;
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {"direct, short", arr, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0}},
      {"by reference", byRef, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0}},
      {"empty array", Variant::i4Array({}), std::vector<uint8_t>(10, 0)},
      {"two dimensions", Variant::array(matrix), std::vector<uint8_t>(10, 0)},
      {"not an array", Variant::i4(0x01010101), std::vector<uint8_t>(10, 0)},
      {"nothing", Variant(), std::vector<uint8_t>(10, 0)},
  };
  for (const auto& c : cases) {
    // The 0xEE filler shows that the record is cleared where the source does not reach: two
    // elements give 8 bytes and the last two become 0. A source that cannot be used leaves 10
    // zeros.
    std::vector<uint8_t> rec(10, 0xEE);
    arrayToRecord(c.source, rec);
    EXPECT_EQ(rec, c.expected) << c.label;
  }
}

TEST(ArrayConversions, CallerArraysShorterThanTheBlockAreRefused) {
  std::vector<uint8_t> block(704);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
  std::vector<int32_t> bells(176, -1);
  // 704 bytes need exactly 176 elements. Element 175 takes bytes 700 to 703, whose values are 0xBC
  // to 0xBF.
  ASSERT_EQ(bytesToCallerArray(block, {bells.data(), bells.size()}), ERR_SUCCESS);
  EXPECT_EQ(static_cast<uint32_t>(bells[175]), 0xBFBEBDBCu);
  std::vector<uint8_t> back(704);
  ASSERT_EQ(callerArrayToBytes({bells.data(), bells.size()}, back), ERR_SUCCESS);
  EXPECT_EQ(back, block);

  std::vector<int32_t> shortArray(175, -1);
  EXPECT_EQ(bytesToCallerArray(block, {shortArray.data(), shortArray.size()}), ERR_INVALID_PARAM);
  // The first element still holds -1, so the refusal comes before copying starts.
  EXPECT_EQ(shortArray[0], -1);
  EXPECT_EQ(callerArrayToBytes({shortArray.data(), shortArray.size()}, back), ERR_INVALID_PARAM);
  EXPECT_EQ(callerArrayToBytes({nullptr, 176}, back), ERR_INVALID_PARAM);

  // A block that ends inside an element leaves that element's other bytes alone.
  int32_t one[1] = {static_cast<int32_t>(0xAABBCCDDu)};
  const uint8_t three[3] = {1, 2, 3};
  ASSERT_EQ(bytesToCallerArray(three, {one, 1}), ERR_SUCCESS);
  EXPECT_EQ(static_cast<uint32_t>(one[0]), 0xAA030201u);
}

}  // namespace

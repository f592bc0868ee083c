/*
 * Pins the byte layouts of the records and blocks exchanged with the terminals, by encoding known
 * values, comparing bytes at fixed offsets and decoding them again. Multi-byte numbers are
 * little-endian, except the year in DeviceTimeBlock, which has its high byte first. Buffers are
 * often filled with a marker value beforehand, which shows whether a byte was written, left alone
 * or ignored. Several layouts come in a wide form with 32-bit enroll numbers and a narrow form
 * with 16-bit ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "tessaly/components/records.h"

using namespace tessaly::components;

namespace {

// Values beyond the list stay zero. The list must not be longer than N, since the index is not
// checked.
template <size_t N>
std::array<uint8_t, N> bytes(std::initializer_list<int> list) {
  std::array<uint8_t, N> a{};
  size_t i = 0;
  for (int v : list) a[i++] = static_cast<uint8_t>(v);
  return a;
}

// Hand-computed layout of 2008-05-17 12:34 in a LogDateWord.
const LogDate kDate{2008, 5, 17, 12, 34};
// Read as the little-endian word 0x899157D8: the low 12 bits hold the year (0x7D8 is 2008), then 4
// bits of month, 5 of day, 5 of hour and 6 of minute. The top byte 0x89 shifted right by 2 gives
// minute 34.
const std::array<uint8_t, 4> kDateBytes{0xD8, 0x57, 0x91, 0x89};

TEST(LogDateWord, HoldsTheFullYearWithoutOffset) {
  EXPECT_EQ(encodeLogDateWord(kDate), readU32(kDateBytes.data()));
  EXPECT_EQ(decodeLogDateWord(readU32(kDateBytes.data())), kDate);
  EXPECT_EQ(decodeLogDateWord(0).year, 0);
  // All bits set gives each field its maximum, which shows the widths and that decoding does no
  // range check.
  EXPECT_EQ(decodeLogDateWord(0xFFFFFFFFu), (LogDate{4095, 15, 31, 31, 63}));
}

TEST(GLogRecord8, MatchesTheKnownLayoutAndRoundTrips) {
  const GLogRecord8 r{1, 1, 1234, 3, kDate};
  std::array<uint8_t, 8> b{};
  r.encode(b);
  // The first word is 0x4D25: 1234 shifted left by 4 is 0x4D20, and the two leading ones fill two
  // bits each to make 5. In the second word the low five bits hold 3, and the year follows as 8,
  // counted from 2000.
  EXPECT_EQ(b, (bytes<8>({0x25, 0x4D, 0, 0, 0x03, 0x51, 0x91, 0x89})));
  EXPECT_EQ(GLogRecord8::decode(b), r);

  // Year field 127 is 2127; the 28-bit enroll number keeps its top bits.
  const GLogRecord8 far{2, 3, 0x0FFFFFFF, 31, {2127, 12, 31, 23, 59}};
  far.encode(b);
  EXPECT_EQ(GLogRecord8::decode(b), far);
  // The year takes the seven bits from bit 5 up, so 127 is the largest it can hold.
  const uint32_t year127 = 127u << 5;
  std::array<uint8_t, 8> raw{};
  writeU32(&raw[4], year127);
  EXPECT_EQ(GLogRecord8::decode(raw).date.year, 2127);
}

TEST(SLogRecord16, RoundTripsWithItsOffsets) {
  // 4000000000 does not fit a signed 32-bit value, so the field holds a negative number with the
  // same bits.
  const SLogRecord16 r{1, 7, 11, 100, static_cast<int32_t>(4000000000u), kDate};
  std::array<uint8_t, 16> b{};
  r.encode(b);
  EXPECT_EQ(b[1], 7);
  EXPECT_EQ(b[3], 11);
  EXPECT_EQ(readU32(&b[4]), 100u);
  EXPECT_EQ(readU32(&b[8]), 4000000000u);  // unsigned on the wire, I4 at the host
  EXPECT_TRUE(std::equal(kDateBytes.begin(), kDateBytes.end(), b.begin() + 12));
  EXPECT_EQ(SLogRecord16::decode(b), r);
  b[2] = 0xEE;  // not read
  EXPECT_EQ(SLogRecord16::decode(b), r);
}

TEST(LogRecord16, SignedModesAndSixteenBitEnrollNumbers) {
  // The two mode bytes are sign-extended, so 0xFF returns as -1, whereas the 16-bit numbers are
  // not, so 65535 returns as 65535.
  const LogRecord16 r{2, -1, -128, 9, 65535, 4464, kDate};
  std::array<uint8_t, 16> b{};
  r.encode(b);
  EXPECT_EQ(b[1], 0xFF);
  EXPECT_EQ(b[2], 0x80);
  EXPECT_EQ(b[7], 9);
  EXPECT_EQ(readU16(&b[8]), 65535);
  EXPECT_EQ(LogRecord16::decode(b), r);
  for (int i : {3, 4, 5, 6}) b[i] = 0xAA;  // not read
  EXPECT_EQ(LogRecord16::decode(b), r);
}

TEST(LogRecord20, UnsignedBytesAndTheSecond) {
  // Here 255 and 200 must come back as they are; in LogRecord16 such bytes would turn negative.
  const LogRecord20 r{1, 255, 200, 59, 12, -1, 77, kDate};
  std::array<uint8_t, 20> b{};
  r.encode(b);
  EXPECT_EQ(b[3], 59);
  EXPECT_EQ(readU32(&b[8]), 0xFFFFFFFFu);
  EXPECT_TRUE(std::equal(kDateBytes.begin(), kDateBytes.end(), b.begin() + 16));
  EXPECT_EQ(LogRecord20::decode(b), r);
}

TEST(UserIdRecord, SignExtendsEnableAndPrivilegeInBothSizes) {
  struct Case {
    EnrollForm form;
    std::vector<uint8_t> raw;
    UserIdRecord expected;
  };
  const Case cases[] = {
      {EnrollForm::Wide, {0x80, 0xFF, 0x55, 11, 0x78, 0x56, 0x34, 0x12}, {-128, -1, 11, 0x12345678}},
      {EnrollForm::Wide, {1, 3, 0, 10, 1, 0, 0, 0}, {1, 3, 10, 1}},
      {EnrollForm::Narrow, {0x7F, 0xFE, 0, 2, 0x70, 0x11}, {127, -2, 2, 4464}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UserIdRecord::decode(c.raw, c.form), c.expected);
    // Filled with a marker so that a byte the encoder fails to write shows up in the comparison.
    std::vector<uint8_t> back(c.raw.size(), 0xCC);
    c.expected.encode(back, c.form);
    back[2] = c.raw[2];  // byte 2 is not read and written as zero
    EXPECT_EQ(back, c.raw);
  }
}

// A privilege other than 0 or 1 leaves byte 1 of the template as it was, here 0x99. The narrow
// form also sets byte 2 to 1, while the wide form does not touch it.
TEST(EnrollTemplate, PrivilegeIsSetOnlyForZeroOrOne) {
  struct Case {
    int32_t privilege;
    EnrollForm form;
    uint8_t byte1, byte2;
  };
  const Case cases[] = {{5, EnrollForm::Wide, 0x99, 0x77},
                        {1, EnrollForm::Wide, 1, 0x77},
                        {0, EnrollForm::Narrow, 0, 1},
                        {-1, EnrollForm::Narrow, 0x99, 1}};
  for (const auto& c : cases) {
    std::array<uint8_t, enroll_template::kSize> t{};
    t.fill(0x77);
    t[1] = 0x99;
    enroll_template::prepareForWrite(t, c.privilege, 2, 70000, c.form);
    EXPECT_EQ(t[1], c.byte1) << c.privilege;
    EXPECT_EQ(t[2], c.byte2);
    EXPECT_EQ(t[3], 2);
    if (c.form == EnrollForm::Wide) {
      EXPECT_EQ(readU32(&t[4]), 70000u);
    } else {
      EXPECT_EQ(readU16(&t[4]), 4464);  // cut to 16 bits
      EXPECT_EQ(t[6], 0x77);            // template data from offset 6
    }
  }
  std::array<uint8_t, enroll_template::kSize> t{};
  t[1] = 0xFF;
  // Reading sign-extends the byte, unlike writing, which accepts only 0 and 1.
  EXPECT_EQ(enroll_template::privilege(t), -1);
}

TEST(PasswordCardBlock, BuildsAndReadsBothForms) {
  auto wide = PasswordCardBlock::build(1, 123456, -5, EnrollForm::Wide);
  EXPECT_EQ(wide, (bytes<16>({1, 1, 0, 0, 0x40, 0xE2, 0x01, 0, 0xFB, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})));
  EXPECT_EQ(PasswordCardBlock::password(wide), -5);
  EXPECT_EQ(PasswordCardBlock::enrollNumber(wide, EnrollForm::Wide), 123456);
  // Privilege 7 is not stored, so byte 1 stays 0, and byte 2 is 1 as in the narrow template. The
  // number is cut to 70000 - 65536 = 4464, while the password keeps all 32 bits.
  auto narrow = PasswordCardBlock::build(7, 70000, 1234, EnrollForm::Narrow);
  EXPECT_EQ(narrow, (bytes<16>({1, 0, 1, 0, 0x70, 0x11, 0, 0, 0xD2, 0x04, 0, 0, 0, 0, 0, 0})));
  EXPECT_EQ(PasswordCardBlock::enrollNumber(narrow, EnrollForm::Narrow), 4464);
  // Bytes 12..15 are never read.
  narrow[12] = narrow[15] = 0xFF;
  narrow[1] = 0xFE;
  EXPECT_EQ(PasswordCardBlock::password(narrow), 1234);
  EXPECT_EQ(PasswordCardBlock::privilege(narrow), -2);
}

TEST(ProductBlocks, FieldsSitAtTheirOffsets) {
  ProductBlock p;
  p.productCode[0] = 'P';
  p.serialNumber[31] = 'S';
  p.dateTime[0] = 'D';
  p.sendTo[5] = 'T';
  p.comment[63] = 'C';
  // Only one byte is stored: 300 - 256 = 44.
  p.enrollSpace = 300;  // modulo 256
  std::array<uint8_t, ProductBlock::kSize> b{};
  // Planted behind the last field to prove that encode leaves this byte alone.
  b[193] = 0x5A;
  p.encode(b);
  EXPECT_EQ(b[0], 'P');
  EXPECT_EQ(b[63], 'S');
  EXPECT_EQ(b[64], 'D');
  EXPECT_EQ(b[101], 'T');
  EXPECT_EQ(b[191], 'C');
  EXPECT_EQ(b[192], 44);
  EXPECT_EQ(b[193], 0x5A);
  auto q = ProductBlock::decode(b);
  // The expected value is adjusted to the stored byte, since the original 300 cannot be recovered.
  p.enrollSpace = 44;
  EXPECT_EQ(q, p);

  std::array<uint8_t, ProductBlock160::kSize> old{};
  const char product[] = "TQ-Product";
  std::copy(product, product + sizeof product - 1, old.begin());
  old[96] = 0x41;
  old[97] = 0x42;
  old[98] = 0x43;
  EXPECT_EQ(ProductBlock160::productText(old), "TQ-Product");
  EXPECT_EQ(ProductBlock160::serialText(old), "ABC");
  // The same bytes that read as "ABC" are taken here as a little-endian number: 0x434241 is
  // 4407873.
  EXPECT_EQ(ProductBlock160::backupNumber(old), 4407873);
  std::fill(old.begin() + 96, old.begin() + 128, 'x');  // no zero: stops at the field end
  EXPECT_EQ(ProductBlock160::serialText(old).size(), 32u);
}

TEST(DeviceTimeBlock, BothSizesAndTheLocalClock) {
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so 108 and 4 mean May 2008.
  tm.tm_year = 108;
  tm.tm_mon = 4;
  tm.tm_mday = 17;
  tm.tm_hour = 12;
  tm.tm_min = 34;
  tm.tm_sec = 56;
  tm.tm_wday = 6;
  const DeviceTime t = DeviceTime::fromLocalTime(tm);
  EXPECT_EQ(t, (DeviceTime{2008, 5, 17, 12, 34, 56, 6}));
  std::array<uint8_t, 8> b{};
  device_time_block::encode(t, b);
  EXPECT_EQ(b, (bytes<8>({0x07, 0xD8, 5, 17, 12, 34, 56, 6})));
  EXPECT_EQ(device_time_block::decode(b), t);
  std::array<uint8_t, 7> s{};
  device_time_block::encodeShort(t, s);
  // The short form drops the second and moves the weekday up to byte 6, so decoding it can only
  // give second 0.
  EXPECT_EQ(s, (bytes<7>({0x07, 0xD8, 5, 17, 12, 34, 6})));
  DeviceTime noSecond = t;
  noSecond.second = 0;
  EXPECT_EQ(device_time_block::decodeShort(s), noSecond);
  // Fields are taken modulo 256; no range is checked.
  device_time_block::encode({2008, 300, 0, 99, 0, 0, 0}, b);
  EXPECT_EQ(b[2], 44);
  EXPECT_EQ(b[4], 99);
}

TEST(UserNameBlock, WrapsTheNameRecordForEachControl) {
  std::vector<uint8_t> type2(170);
  // Each byte holds its position plus one, so the first and last bytes of the record can be
  // recognised wherever they land.
  for (size_t i = 0; i < type2.size(); ++i) type2[i] = static_cast<uint8_t>(i + 1);
  std::vector<uint8_t> type1(216, 0xAB);

  auto b710 = user_name_block::build(UserNameLayout::Tq710bWrite, 0x01020304, type2, 0);
  // Four zero bytes, the four-byte enroll number, the 170-byte record and two zero bytes make 180.
  ASSERT_EQ(b710.size(), 180u);
  EXPECT_EQ(readU32(&b710[0]), 0u);
  EXPECT_EQ(readU32(&b710[4]), 0x01020304u);
  EXPECT_EQ(b710[8], 1);
  EXPECT_EQ(b710[177], 170);
  EXPECT_EQ(b710[178], 0);
  EXPECT_EQ(b710[179], 0);
  auto back = user_name_block::nameRecord(UserNameLayout::Tq710bWrite, b710);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), type2.begin(), type2.end()));

  auto k1 = user_name_block::build(UserNameLayout::Kind1, 0, type1, 1);
  // A four-byte header, whose first byte is the last argument, comes before the 216-byte record.
  ASSERT_EQ(k1.size(), 220u);
  EXPECT_EQ(k1[0], 1);
  EXPECT_EQ(k1[3], 0);
  EXPECT_EQ(k1[4], 0xAB);
  EXPECT_EQ(user_name_block::nameRecord(UserNameLayout::Kind1, k1).size(), 216u);

  auto w174 = user_name_block::build(UserNameLayout::Type2Write, 0, type2, 0);
  EXPECT_EQ(w174.size(), 174u);
  EXPECT_EQ(w174[0], 0);
  EXPECT_EQ(w174[4], 1);
  EXPECT_EQ(w174[173], 170);

  // The TQ710B read block is the first 20 bytes of the record; short blocks give what is there.
  EXPECT_EQ(user_name_block::nameRecord(UserNameLayout::Tq710bRead, std::span(type2).first(20)).size(), 20u);
  // Three bytes do not even cover the four-byte header, so the result is empty.
  EXPECT_TRUE(user_name_block::nameRecord(UserNameLayout::Kind1, std::span(type2).first(3)).empty());

  // An empty name record (no storage) gives a zeroed block with only the fixed fields.
  const auto empty = user_name_block::build(UserNameLayout::Kind1, 0, {}, 1);
  ASSERT_EQ(empty.size(), 220u);
  EXPECT_EQ(empty[0], 1);
  EXPECT_TRUE(std::all_of(empty.begin() + 1, empty.end(), [](uint8_t b) { return b == 0; }));
}

TEST(AdjustBlock, RoundTripsAndLeavesPaddingZero) {
  const AdjustBlock a{1, 3, 28, 2, 0, 1, 10, 31, 3, 0};
  std::array<uint8_t, 16> b;
  // The marker makes sure that encode itself clears the padding at bytes 1 to 3 and 9 to 11.
  b.fill(0xEE);
  a.encode(b);
  EXPECT_EQ(b, (bytes<16>({1, 0, 0, 0, 3, 28, 2, 0, 1, 0, 0, 0, 10, 31, 3, 0})));
  EXPECT_EQ(AdjustBlock::decode(b), a);
}

}  // namespace

// USB-disk log files, plain and scrambled, read into the log walks.
#include <fstream>

#include "fixture.h"
#include "tessaly/usbdisk/log_file.h"

using namespace tessaly;
using namespace tessaly::tq710s;
namespace fs = std::filesystem;

namespace {

// Feeds small log texts to the control and checks which lines come back as records. A test writes
// its text with file(), loads it through the attendance or the management reader, then walks the
// records until the control reports the end. The header line decides which reader takes the file,
// and a refused file leaves nothing to walk. The last test skips the control and checks how one
// line is cut into numbers and packed into a record.
const std::string kAttendanceHeader = "SNo\tNo\tMchn\tEnNo\tMode\tIOMd\tDateTime";
// Both headers begin with the same seven characters, so the kind can only be told from what
// follows them.
const std::string kManagementHeader = "SNo\tNo\tSEnNo\tGEnNo\tManip\tFpNo\tDateTime";

// The terminals' scrambled form, computed here from its definition.
std::string scrambled(const std::string& plain) {
  std::string out = plain;
  // Inverting and XOR with a constant undo themselves, so the same step also unscrambles. Tabs and
  // line ends are changed as well, so a scrambled file has no visible lines until it is decoded.
  for (auto& c : out) c = static_cast<char>(static_cast<uint8_t>(~static_cast<uint8_t>(c)) ^ usbdisk::kLogScrambleByte);
  return out;
}

class UsbLog : public ::testing::Test {
 protected:
  void SetUp() override { ctrl.setClock(&clock); }
  // Binary mode keeps CR LF as written. The temporary stream closes at the end of its statement,
  // so the file is complete when the path is returned.
  std::string file(const std::string& name, const std::string& text) {
    const auto p = dir.path / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  int32_t lastError() {
    int32_t code = -1;
    ctrl.frame().getLastError(&code);
    return code;
  }
  // The defaulted comparison is exact for `date` too, so the walk must give the very same double
  // as ole().
  struct Log {
    int32_t enroll, verify, inOut;
    double date;
    bool operator==(const Log&) const = default;
  };
  // The walk returns false both at its end and on a failure; code 6 proves that it was the end.
  std::vector<Log> walkGeneral() {
    std::vector<Log> out;
    Log l{};
    while (ctrl.GetGeneralLogData(1, &l.enroll, &l.verify, &l.inOut, &l.date)) out.push_back(l);
    EXPECT_EQ(lastError(), 6);
    return out;
  }
  // Dereferences the conversion unchecked, so give it only dates that can be converted.
  static double ole(int y, int mo, int d, int h, int mi, int s) { return *automation::toOleDate({y, mo, d, h, mi, s}); }

  fixture::TempDir dir, locks;
  // The control keeps a pointer to this clock, so the clock is declared first and outlives it.
  fixture::TestClock clock;  // 2026-03-15 10:00
  CTQ710SCtrl ctrl{locks.path};
};

}  // namespace

TEST_F(UsbLog, PlainAndScrambledAttendanceFilesGiveTheSameRecords) {
  // The third number is the enroll number, the fourth the verify mode, the fifth in/out, and the
  // sixth to eleventh the date. Of the six lines after the header, the empty one, the one of 1944
  // and the one without a date give no record.
  const std::string text = kAttendanceHeader + "\r\n" +
                           "1\t1\t501\t1\t0\t2026\t3\t14\t8\t30\t15\r\n" +
                           "2\t1\t502\t2\t1\t2026\t3\t14\t17\t45\t0\r\n" +
                           "\r\n" +                                      // an empty line: a record the walk skips
                           "3\t1\t503\t1\t0\t1944\t12\t31\t23\t59\t0\r\n" +  // before 1945
                           "4\t1\t7\r\n" +                                // three numbers: no date
                           "5\t1\t504\t3\t3\t2026\t3\t15\t9\t0\t1\t0\t0\t0\t0\t0\t77\t78\t79\t80";  // 20 numbers, no CR LF
  const std::vector<Log> expected = {{501, 1, 0, ole(2026, 3, 14, 8, 30, 15)},
                                     {502, 2, 1, ole(2026, 3, 14, 17, 45, 0)},
                                     {504, 3, 3, ole(2026, 3, 15, 9, 0, 1)}};
  ASSERT_TRUE(ctrl.USBReadGeneralLogDataFromFile(file("plain.txt", text)));
  EXPECT_EQ(walkGeneral(), expected);
  const std::string hidden = scrambled(text);
  ASSERT_NE(hidden[4], 'n');
  // Loaded into the same control after the first walk. An exact match shows that the new file
  // replaces the old records instead of adding to them.
  ASSERT_TRUE(ctrl.USBReadGeneralLogDataFromFile(file("scrambled.txt", hidden)));
  EXPECT_EQ(walkGeneral(), expected);
}

TEST_F(UsbLog, OnlyTheReaderOfTheHeadersKindAcceptsAFile) {
  const std::string management = kManagementHeader + "\r\n1\t9\t31\t4\t10\t2026\t2\t1\t7\t8\t9\r\n";
  const auto path = file("slog.txt", management);
  EXPECT_FALSE(ctrl.USBReadGeneralLogDataFromFile(path));
  EXPECT_EQ(lastError(), 7);
  EXPECT_FALSE(ctrl.GetGeneralLogData(1, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(ctrl.USBReadSuperLogDataFromFile(path));
  int32_t s = 0, g = 0, m = 0, b = 0;
  double d = 0;
  ASSERT_TRUE(ctrl.GetSuperLogData(1, &s, &g, &m, &b, &d));
  // The second to fifth numbers of the line, in file order.
  EXPECT_EQ(std::tie(s, g, m, b), std::make_tuple(9, 31, 4, 10));
  EXPECT_DOUBLE_EQ(d, ole(2026, 2, 1, 7, 8, 9));
}

TEST_F(UsbLog, UnreadableEmptyAndHeaderOnlyFiles) {
  struct Case {
    std::string name;
    // No value means the file is not created at all. A missing and an empty file give 4, while a
    // file that can be read but has no usable header or no line after it gives 7.
    std::optional<std::string> text;
    int32_t code;
  } cases[] = {
      {"missing", std::nullopt, 4},
      {"empty", std::string(), 4},
      {"header-only", kAttendanceHeader, 7},
      {"header-line", kAttendanceHeader + "\r\n", 7},
      {"no-header", "1\t1\t501\r\n2\t1\t502\r\n", 7},
  };
  for (const auto& c : cases) {
    const std::string path = c.text ? file(c.name, *c.text) : (dir.path / c.name).string();
    EXPECT_FALSE(ctrl.USBReadGeneralLogDataFromFile(path)) << c.name;
    EXPECT_EQ(lastError(), c.code) << c.name;
  }
  // A header and one CR LF with an empty line after it still gives a record, which the walk skips.
  ASSERT_TRUE(ctrl.USBReadGeneralLogDataFromFile(file("blank", kAttendanceHeader + "\r\n\r\n")));
  EXPECT_TRUE(walkGeneral().empty());
}

TEST(UsbLogLines, NumbersWrapInTheirFieldsAndOnlySixteenCount) {
  // Letters and signs only separate numbers here. Counted from zero, 300 is number 4, the date
  // starts at number 5 with 2026, and 61 is number 10.
  const std::string line = "x99999999999y-5 12 4294967297 300 2026 19 40 25 70 61 11 12 13 14 15 16 17";
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(line.data()), line.size());
  const auto n = usbdisk::lineNumbers(bytes);
  EXPECT_EQ(n[0], 1215752191u);  // 99999999999 mod 2^32
  EXPECT_EQ(n[1], 5u);           // the minus sign is no part of the number
  EXPECT_EQ(n[3], 1u);           // 4294967297 mod 2^32
  EXPECT_EQ(n[15], 15u);         // the 17th number is not read
  const auto r = usbdisk::lineRecord(bytes, usbdisk::LogFileKind::Attendance);
  EXPECT_EQ(r[1], 1);            // verify mode N3
  EXPECT_EQ(r[2], 300 & 0xFF);   // in/out N4 cut to a byte
  EXPECT_EQ(r[3], 61);           // second N10
  EXPECT_EQ(components::readU32(&r[8]), 12u);
  // The date parts are cut to their bit widths, not checked: month 19 becomes 3, day 40 becomes 8
  // and minute 70 becomes 6, while hour 25 fits its five bits and stays.
  const auto d = components::decodeLogDateWord(components::readU32(&r[16]));
  EXPECT_EQ(d, (components::LogDate{2026, 19 & 0xF, 40 & 0x1F, 25 & 0x1F, 70 & 0x3F}));
}

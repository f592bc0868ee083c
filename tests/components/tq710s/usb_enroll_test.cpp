// The USB-disk enrollment file: files made by a builder of this test (not the writer under
// test), the name rules, the walk, the image the control writes, and the TQ710B name tables.
#include <dlfcn.h>
#include <cstdlib>

#include <fstream>

#include "fixture.h"
#include "tessaly/automation/registry.h"

using namespace tessaly;
using namespace tessaly::tq710s;
using automation::Variant;
namespace fs = std::filesystem;

namespace {

// Drives the USB enrollment reader and writer with images whose bytes the tests know in advance.
// FileBuilder lays out an image, writeFile puts it on disk, and the fixture's control loads it and
// hands the records out one by one. In the other direction the tests set records, let the control
// or a bare EnrollFile write them, and compare the bytes on disk with the builder's or with
// offsets worked out by hand. Failures are told apart by the last-error code, which has to be read
// before the next call on the control.
constexpr uint8_t kScramble = components::kTemplateScrambleByte;

// Builds enrollment files byte by byte, from the layout alone.
struct FileBuilder {
  // One fingerprint record before scrambling. In the walk test flag 1 reads back as enabled and 2
  // as disabled, and privilege 0xFF reads back as -1. `fill` pads the bytes that no field sets.
  struct Finger {
    uint32_t enroll;
    uint8_t backup, flag, privilege, fill;
  };
  // Passwords and cards share this 16-byte record: flag, privilege, two zeros, enroll, number,
  // four zeros. Only the area it stands in tells which of the two it is.
  struct Number {
    uint32_t enroll, number;
    uint8_t flag, privilege;
  };
  std::vector<Finger> fingers;
  std::vector<Number> passwords, cards;
  // Filler after the records, a fixed length however many there are. With one password record the
  // image is 6 + 16 + 333492 = 333514 bytes, the size the writer test expects.
  size_t tail = 333492;

  static void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  // Low byte first, on any host: 1003 (0x3EB) becomes EB 03 00 00.
  static void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  // The record bytes as the host holds them: plain byte i XOR (i mod 256) XOR the fixed byte.
  static std::vector<uint8_t> fingerRecord(const Finger& f) {
    std::vector<uint8_t> plain(1428, f.fill);
    plain[0] = f.flag;
    plain[1] = f.privilege;
    plain[3] = f.backup;
    for (int i = 0; i < 4; ++i) plain[4 + i] = uint8_t(f.enroll >> (8 * i));
    // The mask depends only on the index, so the same XOR scrambles and unscrambles. The index
    // wraps at 256: bytes 0 and 256 get the same mask.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] ^= uint8_t(i & 0xFF) ^ kScramble;
    return plain;
  }
  // The header holds the three counts as 16-bit words, and the areas follow in the same order with
  // nothing between them. A reader finds an area only by multiplying the counts before it, so
  // counts and areas must stay in step.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b;
    put16(b, uint16_t(fingers.size()));
    put16(b, uint16_t(passwords.size()));
    put16(b, uint16_t(cards.size()));
    for (const auto& f : fingers) {
      const auto r = fingerRecord(f);
      b.insert(b.end(), r.begin(), r.end());
    }
    for (const auto* area : {&passwords, &cards})
      for (const auto& n : *area) {
        b.push_back(n.flag);
        b.push_back(n.privilege);
        b.push_back(0);
        b.push_back(0);
        put32(b, n.enroll);
        put32(b, n.number);
        put32(b, 0);
      }
    b.insert(b.end(), tail, 0xFF);
    return b;
  }
};

// The stream closes on return, so the whole image is on disk before the control opens it.
void writeFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
// A file that cannot be opened gives an empty vector, which is why callers assert the size before
// they index.
std::vector<uint8_t> readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class UsbEnroll : public ::testing::Test {
 protected:
  // Starts at -1, a code no test here expects, so a call that leaves it unset shows up.
  int32_t lastError() {
    int32_t code = -1;
    ctrl.frame().getLastError(&code);
    return code;
  }
  // Declared before `ctrl`, which is built from `locks.path` and must be destroyed before the
  // folder goes.
  fixture::TempDir dir, locks;
  CTQ710SCtrl ctrl{locks.path};
};

}  // namespace

TEST_F(UsbEnroll, FileNameRules) {
  // Only this folder exists. That is the whole difference between "disk", which gets the default
  // file name inside it, and "nothing", which gets an extension.
  fs::create_directories(dir.path / "disk");
  struct Case {
    std::string given;
    std::optional<std::string> resolved;
  } cases[] = {
      {"ab", std::nullopt},
      {std::string(249, 'a'), std::nullopt},
      {(dir.path / "disk").string(), (dir.path / "disk" / "AFP_001.DAT").string()},
      {(dir.path / "disk").string() + "/", (dir.path / "disk" / "AFP_001.DAT").string()},
      {(dir.path / "disk").string() + "\\", (dir.path / "disk" / "AFP_001.DAT").string()},
      {(dir.path / "nothing").string(), (dir.path / "nothing").string() + ".dat"},
      {(dir.path / "x.bin").string(), (dir.path / "x.bin").string()},
  };
  for (const auto& c : cases) EXPECT_EQ(usbdisk::resolveEnrollFileName(c.given), c.resolved) << c.given;
  EXPECT_FALSE(ctrl.USBReadAllEnrollDataFromFile("ab"));
  EXPECT_EQ(lastError(), 4);
  EXPECT_FALSE(ctrl.USBReadAllEnrollDataFromFile((dir.path / "missing.dat").string()));
  EXPECT_EQ(lastError(), 4);
}

TEST_F(UsbEnroll, CountsMustFitTheFileLength) {
  // Code 0 stands for a file that loads. One fingerprint and one password need 6 + 1428 + 16 =
  // 1450 bytes, so 1450 passes without filler and 1449 fails. Three counts of zero are refused
  // too, and three of 65535 ask for far more than 5000 bytes.
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t code;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, 3},
      {{1, 0}, 3},
      {[] { auto b = std::vector<uint8_t>{1, 0, 1, 0, 0, 0}; b.resize(1450); return b; }(), 0},
      {[] { auto b = std::vector<uint8_t>{1, 0, 1, 0, 0, 0}; b.resize(1449); return b; }(), 3},
      {[] { auto b = std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}; b.resize(5000); return b; }(), 3},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto path = dir.path / ("f" + std::to_string(i) + ".dat");
    writeFile(path, cases[i].bytes);
    EXPECT_EQ(ctrl.USBReadAllEnrollDataFromFile(path.string()), cases[i].code == 0) << i;
    EXPECT_EQ(lastError(), cases[i].code) << i;
    // The fourth file fails right after the third has loaded two records, so a count of 0 there
    // shows that a refused file also drops the image held before.
    EXPECT_EQ(ctrl.USBReadAllEnrollDataCount(), cases[i].code == 0 ? 2 : 0) << i;
  }
}

TEST_F(UsbEnroll, TheWalkHandsOutFingerprintsThenPasswordsThenCards) {
  FileBuilder b;
  b.fingers = {{1001, 0, 1, 1, 0x33}, {1002, 2, 2, 0xFF, 0x44}};
  b.passwords = {{1003, 123456, 1, 0}};
  // The number lies above the int32 range and comes back through a signed argument as -559038737,
  // with the same bits.
  b.cards = {{1004, 0xDEADBEEF, 2, 1}};
  fs::create_directories(dir.path / "disk");
  writeFile(dir.path / "disk" / "AFP_001.DAT", b.bytes());
  ASSERT_TRUE(ctrl.USBReadAllEnrollDataFromFile((dir.path / "disk").string()));
  EXPECT_EQ(ctrl.USBReadAllEnrollDataCount(), 4);
  struct Want {
    int32_t enroll, backup, privilege, password, enable;
  } want[] = {{1001, 0, 1, 0, 1}, {1002, 2, -1, 0, 0}, {1003, 10, 0, 123456, 1}, {1004, 11, 1, int32_t(0xDEADBEEF), 0}};
  for (size_t i = 0; i < std::size(want); ++i) {
    int32_t e = 0, bk = 0, p = 0, pw = 0, en = 0;
    Variant data;
    ASSERT_TRUE(ctrl.USBGetOneEnrollData(&e, &bk, &p, &data, &pw, &en)) << i;
    EXPECT_EQ(std::tie(e, bk, p, en), std::tie(want[i].enroll, want[i].backup, want[i].privilege, want[i].enable)) << i;
    // The password argument is checked for the two number records only; for fingerprints the test
    // leaves its value open.
    if (i >= 2) {
      EXPECT_EQ(pw, want[i].password);
    }
    if (i < 2) {
      // 459 elements are 1836 bytes, of which the file's record fills 1428; the last 408 must be
      // zero. The record is handed out still scrambled, so it is compared with the builder's
      // scrambled form.
      ASSERT_EQ(data.asArray().elements.size(), 459u);
      const auto record = FileBuilder::fingerRecord(b.fingers[i]);
      std::vector<uint8_t> handed;
      for (int32_t el : data.asArray().elements)
        for (int k = 0; k < 4; ++k) handed.push_back(uint8_t(uint32_t(el) >> (8 * k)));
      EXPECT_TRUE(std::equal(record.begin(), record.end(), handed.begin()));
      EXPECT_TRUE(std::all_of(handed.begin() + 1428, handed.end(), [](uint8_t x) { return x == 0; }));
    }
  }
  // The fifth call is past the four records. It takes null for every output and still reports the
  // end of the walk.
  EXPECT_FALSE(ctrl.USBGetOneEnrollData(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(lastError(), 6);
}

TEST_F(UsbEnroll, TheWrittenImageHasTheLayoutAndSizeOfEachTerminal) {
  // One password record: header, one 16-byte record and the filler.
  ASSERT_TRUE(ctrl.USBSetOneEnrollData(55, 10, 1, nullptr, 9876, 1));
  const auto sFile = dir.path / "s.dat";
  ASSERT_TRUE(ctrl.USBWriteAllEnrollDataToFile(sFile.string()));
  const auto s = readFile(sFile);
  ASSERT_EQ(s.size(), 333514u);
  FileBuilder expected;
  expected.passwords = {{55, 9876, 1, 1}};
  EXPECT_EQ(s, expected.bytes());
  EXPECT_FALSE(ctrl.USBWriteAllEnrollDataToFile(sFile.string()));  // the image went with the write
  EXPECT_EQ(lastError(), 6);

  usbdisk::EnrollFile b(usbdisk::EnrollFlavor::TQ710B);
  ASSERT_EQ(b.append(55, 10, 1, nullptr, 9876, 1), 0);
  ASSERT_EQ(b.write((dir.path / "b.dat").string()), 0);
  EXPECT_EQ(fs::file_size(dir.path / "b.dat"), 287010u);
  // Templates, passwords and card numbers: only the owner may read the image, whatever the umask
  // and whatever mode a file already there had.
  const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  EXPECT_EQ(fs::status(sFile).permissions(), ownerOnly);
  fs::permissions(dir.path / "b.dat", fs::perms::all);
  ASSERT_EQ(b.append(55, 10, 1, nullptr, 9876, 1), 0);
  ASSERT_EQ(b.write((dir.path / "b.dat").string()), 0);
  EXPECT_EQ(fs::status(dir.path / "b.dat").permissions(), ownerOnly);
}

TEST_F(UsbEnroll, ImagesWrittenByTheControlReadBackAsTheyWereSet) {
  std::vector<int32_t> elements(459);
  // The product is cut to its low 32 bits, which gives scattered values, so an element that is
  // moved or shifted shows up.
  for (size_t i = 0; i < elements.size(); ++i) elements[i] = int32_t(i * 2654435761u);
  Variant tmpl = Variant::i4Array(elements);
  ASSERT_TRUE(ctrl.USBSetOneEnrollData(7, 1, 5, &tmpl, 0, 0));
  const std::string card = "77";
  ASSERT_TRUE(ctrl.USBSetOneEnrollDataWithString(8, 11, 1, &card, 1));
  EXPECT_FALSE(ctrl.USBSetOneEnrollData(9, 12, 0, nullptr, 0, 1));
  EXPECT_EQ(lastError(), 4);
  EXPECT_FALSE(ctrl.USBSetOneEnrollData(9, 0, 0, nullptr, 0, 1));  // a fingerprint needs its template
  EXPECT_EQ(lastError(), 4);
  // The name has no extension and no such folder exists, so the name rules make it image.dat.
  ASSERT_TRUE(ctrl.USBWriteAllEnrollDataToFile((dir.path / "image").string()));
  const auto bytes = readFile(dir.path / "image.dat");
  ASSERT_GE(bytes.size(), 6u + 1428 + 16);
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6)), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0}));
  // The fingerprint record unscrambled by hand: flag 2 (disabled), privilege 0 (5 is out of range), backup 1.
  auto plain = [&](size_t i) { return uint8_t(bytes[6 + i] ^ uint8_t(i) ^ kScramble); };
  EXPECT_EQ(plain(0), 2);
  EXPECT_EQ(plain(1), 0);
  EXPECT_EQ(plain(3), 1);
  EXPECT_EQ(plain(4), 7);
  // Byte 100 of the record is the low byte of element 25. It is compared without unscrambling,
  // since the caller's template already is in scrambled form.
  EXPECT_EQ(bytes[6 + 100], uint8_t(uint32_t(elements[25]) >> 0));  // template bytes kept as given

  ASSERT_TRUE(ctrl.USBReadAllEnrollDataFromFile((dir.path / "image.dat").string()));
  std::string text;
  int32_t e, bk, p, en;
  ASSERT_TRUE(ctrl.USBGetOneEnrollDataWithString(&e, &bk, &p, &text, &en));
  EXPECT_EQ(std::tie(e, bk, p, en), std::make_tuple(7, 1, 0, 0));
  // Three characters for each of the 1836 bytes, less one at the end: 5507.
  EXPECT_EQ(text.size(), 1836u * 3 - 1);
  ASSERT_TRUE(ctrl.USBGetOneEnrollDataWithString(&e, &bk, &p, &text, &en));
  EXPECT_EQ(std::tie(e, bk, p, en), std::make_tuple(8, 11, 1, 1));
  EXPECT_EQ(text, "77");
}

TEST(UsbEnrollNames, TwoTq710bNamesThatShareACharacterStoreItsGlyphOnce) {
  usbdisk::EnrollFile f(usbdisk::EnrollFlavor::TQ710B);
  ASSERT_EQ(f.append(1, 10, 0, nullptr, 1, 1), 0);
  // A name record is 10 bytes of text and five glyphs of 32 bytes, 170 in all. Glyph k is filled
  // with glyphFill + k, so a glyph found in the image tells which name brought it.
  auto record = [](std::string gb, uint8_t glyphFill) {
    std::vector<uint8_t> r(170, 0);
    std::copy(gb.begin(), gb.end(), r.begin());
    for (size_t k = 0; k < gb.size() / 2; ++k) std::fill_n(r.begin() + 10 + 32 * k, 32, uint8_t(glyphFill + k));
    return r;
  };
  ASSERT_TRUE(f.storeName(1, record("\xD5\xC5\xC8\xFD", 0x10)));  // two characters
  ASSERT_TRUE(f.storeName(2, record("\xC0\xEE\xC8\xFD", 0x20)));  // shares the second
  EXPECT_EQ(f.nameText(2), "\xC0\xEE\xC8\xFD");
  EXPECT_EQ(f.nameText(3), "");
  const auto image = f.imageBytes();
  // The one password record puts the user table at 22, the glyphs at 24022 and the names at
  // 184022. A name entry is 20 bytes: 10 of text, then five glyph numbers, low byte first.
  const size_t users = 6 + 16, glyphs = users + 24000, names = glyphs + 160000;
  auto glyphNumber = [&](size_t entry, size_t k) { return image[names + entry * 20 + 10 + 2 * k] | (image[names + entry * 20 + 11 + 2 * k] << 8); };
  EXPECT_EQ(glyphNumber(0, 0), 0);
  EXPECT_EQ(glyphNumber(0, 1), 1);
  EXPECT_EQ(glyphNumber(1, 0), 2);
  EXPECT_EQ(glyphNumber(1, 1), 1);  // reused
  EXPECT_EQ(image[glyphs + 2 * 32], 0x20);
  // The second name's glyph for the shared character was filled with 0x21. Slot 3 still holds
  // filler, so that glyph was dropped in favour of slot 1.
  EXPECT_EQ(image[glyphs + 3 * 32], 0xFF);  // no fourth glyph
  ASSERT_EQ(f.write(std::string("/nonexistent-dir/x.dat")), 4);
}

TEST(Tq710sServer, RegistersItsProgIdAndIsCreatedThroughTheFactory) {
  fixture::TempDir dir;
  // This path lies under the folder that XDG_CONFIG_HOME is pointed at. The variable must be set
  // before the register call, so that the entry lands where createObject looks for it.
  const auto reg = dir.path / "tessaly" / "controls.reg";
  ::setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
  using Fn = int32_t (*)();
  // Looks the export up by name among the symbols loaded in this process, so the server's entry
  // point has to be visible there.
  auto registerFn = reinterpret_cast<Fn>(::dlsym(RTLD_DEFAULT, "DllRegisterServer"));
  ASSERT_NE(registerFn, nullptr);
  ASSERT_EQ(registerFn(), 0);
  auto control = automation::createObject("TQ710S.TQ710SCtrl.1", reg);
  ASSERT_NE(control, nullptr);
  automation::Variant result;
  ASSERT_EQ(control->call("USBReadAllEnrollDataCount", {}, &result), automation::DispResult::Ok);
  EXPECT_EQ(result.asI4(), 0);
  automation::Variant port;
  ASSERT_EQ(control->getProperty("WaitDialTime", port), automation::DispResult::Ok);
  EXPECT_EQ(port.asI4(), 20);
  EXPECT_EQ(control->idOfName("ReadGeneralLogArangeData"), 67);
}

/*
 * Moves enrollment records and logs between USB-disk files and the control. Enrollment data goes
 * through usbFile_ in two directions: load a file and fetch its records one by one until the walk
 * ends, or append records to an image and then write it out. Log files instead become records in
 * the frame's record buffer, where the log walks find them like logs read from a terminal. The two
 * stores displace each other: loading enrollment data or starting an image releases the buffer,
 * and a log file with usable lines drops the enrollment data.
 */
#include <filesystem>
#include <fstream>

#include "tessaly/tq710s/CTQ710SCtrl.h"
#include "tessaly/usbdisk/log_file.h"

namespace tessaly::tq710s {

using namespace tessaly::components;
using automation::Variant;

// kEnrollTemplateBytes must equal usbdisk::kTemplateBytes (1836), because the result's address
// goes to append(), which takes a pointer to exactly that array type.
std::array<uint8_t, kEnrollTemplateBytes> templateFromText(const std::string& text);
int32_t numberFromText(const std::string& text);

namespace {
// Two lowercase digits per byte, with a space between bytes and none at the end: 0x0A 0xF3 gives
// "0a f3".
std::string hexPairs(std::span<const uint8_t> bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (size_t i = 0; i < bytes.size(); ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0xF];
    if (i + 1 < bytes.size()) text += ' ';
  }
  return text;
}
}  // namespace

int32_t CTQ710SCtrl::USBReadAllEnrollDataFromFile(const std::string& path) {
  // The file takes the place of whatever the record buffer held.
  frame_.records().release();
  const int32_t code = usbFile_.load(path);
  return code == ERR_SUCCESS ? succeed() : fail(code);
}

int32_t CTQ710SCtrl::USBReadAllEnrollDataCount() const { return usbFile_.total(); }

int32_t CTQ710SCtrl::USBGetOneEnrollData(int32_t* enrollNumber, int32_t* backupNumber, int32_t* privilege,
                                         Variant* enrollData, int32_t* password, int32_t* enableFlag) {
  usbdisk::EnrollRecord r;
  // Each success moves the walk on by one record. Going past the last returns 6 and drops the
  // file, so another walk needs a new load.
  if (const int32_t code = usbFile_.next(r)) return fail(code);
  if (enrollNumber) *enrollNumber = r.enrollNumber;
  if (backupNumber) *backupNumber = r.backupNumber;
  if (privilege) *privilege = r.privilege;
  if (enableFlag) *enableFlag = r.enableFlag;
  if (password) *password = r.password;
  // Written only for a fingerprint; after a password or card record the caller's array is left as
  // it was.
  if (r.fingerprint && enrollData) recordToArray(r.hostTemplate, ArrayPacking::FourBytesPerElement, *enrollData);
  return succeed();
}

int32_t CTQ710SCtrl::USBGetOneEnrollDataWithString(int32_t* enrollNumber, int32_t* backupNumber, int32_t* privilege,
                                                   std::string* text, int32_t* enableFlag) {
  // Checked before next(), so a call without a text does not use up a record.
  if (!text) return fail(ERR_INVALID_PARAM);
  usbdisk::EnrollRecord r;
  if (const int32_t code = usbFile_.next(r)) return fail(code);
  if (enrollNumber) *enrollNumber = r.enrollNumber;
  if (backupNumber) *backupNumber = r.backupNumber;
  if (privilege) *privilege = r.privilege;
  if (enableFlag) *enableFlag = r.enableFlag;
  *text = r.fingerprint ? hexPairs(r.hostTemplate) : std::to_string(r.password);
  return succeed();
}

int32_t CTQ710SCtrl::USBSetOneEnrollData(int32_t enrollNumber, int32_t backupNumber, int32_t privilege,
                                         const Variant* enrollData, int32_t password, int32_t enableFlag) {
  // Only the first record of an image releases the buffer; later ones find building() true.
  if (!usbFile_.building()) frame_.records().release();
  std::array<uint8_t, usbdisk::kTemplateBytes> host{};
  const bool haveTemplate = enrollData && enrollData->i4VectorOrNull();
  if (haveTemplate) arrayToRecord(*enrollData, host);
  // Without a template array append() gets nullptr, which it accepts for backups 10 and 11 and
  // refuses with 4 for a fingerprint.
  const int32_t code =
      usbFile_.append(enrollNumber, backupNumber, privilege, haveTemplate ? &host : nullptr, password, enableFlag);
  return code == ERR_SUCCESS ? succeed() : fail(code);
}

int32_t CTQ710SCtrl::USBSetOneEnrollDataWithString(int32_t enrollNumber, int32_t backupNumber, int32_t privilege,
                                                   const std::string* text, int32_t enableFlag) {
  // Backups 10 and 11 carry a number, and a null text counts as 0. Backups 0 to 2 need a template
  // text. Any other, such as 5, is refused before the buffer or image is touched.
  if (backupNumber == 10 || backupNumber == 11) {
    if (!usbFile_.building()) frame_.records().release();
    const int32_t code =
        usbFile_.append(enrollNumber, backupNumber, privilege, nullptr, text ? numberFromText(*text) : 0, enableFlag);
    return code == ERR_SUCCESS ? succeed() : fail(code);
  }
  if (backupNumber < 0 || backupNumber > 2) return fail(ERR_INVALID_PARAM);
  if (!text) return fail(ERR_INVALID_PARAM);
  if (!usbFile_.building()) frame_.records().release();
  const auto host = templateFromText(*text);
  const int32_t code = usbFile_.append(enrollNumber, backupNumber, privilege, &host, 0, enableFlag);
  return code == ERR_SUCCESS ? succeed() : fail(code);
}

int32_t CTQ710SCtrl::USBWriteAllEnrollDataToFile(const std::string& path) {
  // A successful write drops the image, so the next append starts a new one.
  const int32_t code = usbFile_.write(path);
  return code == ERR_SUCCESS ? succeed() : fail(code);
}

int32_t CTQ710SCtrl::readUsbLogFile(RecordKind kind, const std::string& path) {
  RecordBuffer& records = frame_.records();
  records.startRead(kind);
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(ERR_INVALID_PARAM);
  std::error_code ec;
  const auto length = std::filesystem::file_size(path, ec);
  if (ec || length == 0) return fail(ERR_INVALID_PARAM);
  // A log text larger than the largest record buffer could not be held as records either.
  if (length > RecordBuffer::kMaxBytes) return fail(ERR_NO_MEMORY);
  std::vector<uint8_t> text;
  try {
    text.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return fail(ERR_NO_MEMORY);
  }
  in.read(reinterpret_cast<char*>(text.data()), static_cast<std::streamsize>(text.size()));
  // Catches a file that became shorter after its size was taken.
  if (static_cast<size_t>(in.gcount()) != text.size()) return fail(ERR_READ_FAIL);

  const auto fileKind = kind == RecordKind::Super ? usbdisk::LogFileKind::Management : usbdisk::LogFileKind::Attendance;
  // Converts the text in place, and must come before the header check and line count, which work
  // on the plain form.
  if (!usbdisk::isPlainLogText(text)) usbdisk::scrambleLogText(text);
  const size_t lines = usbdisk::headerFits(text, fileKind) ? usbdisk::countLines(text) : 0;
  size_t made = 0;
  if (lines > 0) {
    discardUsbEnroll();
    const auto size = RecordBuffer::sizeFor(static_cast<int64_t>(lines), usbdisk::kLogRecordBytes, 200);
    if (size && records.allocate(kind, static_cast<int64_t>(*size)) == ERR_SUCCESS) {
      // Space is reserved for every line, but only parsed ones count: 120 lines with 118 parsed
      // load as 118 records.
      made = usbdisk::parseLogLines(text, fileKind, records.data().first(lines * usbdisk::kLogRecordBytes));
      records.loaded(kind, static_cast<int32_t>(made), usbdisk::kLogRecordBytes, made * usbdisk::kLogRecordBytes);
    }
  }
  // A header of the other kind, no lines, a failed allocation and no parsed line all end here with
  // the same code and an empty buffer.
  if (made == 0) {
    records.release();
    records.setCount(kind, 0);
    return fail(ERR_NO_MEMORY);
  }
  setLatestLogDate();
  return succeed();
}

int32_t CTQ710SCtrl::USBReadSuperLogDataFromFile(const std::string& path) {
  return readUsbLogFile(RecordKind::Super, path);
}

int32_t CTQ710SCtrl::USBReadGeneralLogDataFromFile(const std::string& path) {
  return readUsbLogFile(RecordKind::General, path);
}

}  // namespace tessaly::tq710s

// Fuzz entry for the USB-disk file readers. The first byte chooses the reader: bit 0 clear the
// enrollment file (bit 1: TQ710B or TQ710S tables), bit 0 set a log text (bit 1: management or
// attendance); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tessaly/components/record_buffer.h"
#include "tessaly/usbdisk/enroll_file.h"
#include "tessaly/usbdisk/log_file.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  std::vector<uint8_t> file(data + 1, data + size);
  if ((selector & 1) == 0) {
    usbdisk::EnrollFile f((selector & 2) ? usbdisk::EnrollFlavor::TQ710B : usbdisk::EnrollFlavor::TQ710S);
    if (f.loadBytes(std::move(file)) != 0) return 0;
    usbdisk::EnrollRecord r;
    while (f.next(r) == 0) (void)f.nameText(r.enrollNumber);
    return 0;
  }
  const auto kind = (selector & 2) ? usbdisk::LogFileKind::Management : usbdisk::LogFileKind::Attendance;
  if (!usbdisk::isPlainLogText(file)) usbdisk::scrambleLogText(file);
  if (!usbdisk::headerFits(file, kind)) return 0;
  const size_t lines = usbdisk::countLines(file);
  const auto bytes = components::RecordBuffer::sizeFor(static_cast<int64_t>(lines), usbdisk::kLogRecordBytes, 200);
  if (!bytes) return 0;
  std::vector<uint8_t> records(*bytes);
  usbdisk::parseLogLines(file, kind, std::span(records).first(lines * usbdisk::kLogRecordBytes));
  return 0;
}

// Fuzz entry for the terminal's USB-disk text export: the input is the file's bytes, decoded as
// the program's text files are (UTF-8, else GB18030), split into lines and read in the form the
// terminal writes. Whatever the bytes, every line read is one the columns can store, and reading
// stops at a bad line it names. The input is also read as one data line of each layout.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdlib>

#include "app/terminals/usb_export.h"

using namespace tessaly::terminals;

namespace {

// What the punch store needs of a line: a smallint terminal, a staff number, an in/out byte and
// a full "yyyy-MM-dd HH:mm:ss" time.
bool storable(const Usb_Export_Line& line) {
  return line.Mach_Name >= 0 && line.Mach_Name <= 32767 && line.Per_Code >= 0 && line.In_Out >= 0 &&
         line.In_Out <= 255 && line.Date_Time.size() == 19 &&
         QDateTime::fromString(line.Date_Time, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const Usb_Export_File file = Read_Usb_Export(bytes);
  if (file.layout < 0 || file.layout > 3) std::abort();
  if (file.layout == 0 && (!file.lines.empty() || file.badLine != 0)) std::abort();
  if (file.badLine != 0 && (file.badLine < 2 || file.badText.isEmpty())) std::abort();
  for (const auto& line : file.lines)
    if (!storable(line)) std::abort();

  const QString text = QString::fromUtf8(bytes);
  for (int layout = 0; layout <= 4; ++layout)
    if (const auto line = Read_Usb_Export_Line(layout, text); line && !storable(*line)) std::abort();
  return 0;
}

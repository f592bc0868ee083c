// Fuzz entry for the texts the program reads from files and settings: the database connection
// text, the ports profile with its line entries, and the installation settings file. Byte 0
// picks the reader; the rest is the text.
#include <QByteArray>
#include <QString>

#include "app/core/install_settings.h"
#include "links/wire/serial_channel.h"
#include "platform/db/connection_text.h"
#include "platform/winapi/profile.h"

using namespace tessaly;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      try {
        (void)db::parseConnectionText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
      } catch (...) {
      }
      break;
    case 1: {
      auto ini = winapi::IniFile::parse(text);
      for (const char* key : {"COM1:", "COM2:", "COM3"}) {
        for (const char* section : {"Ports", "Devices"}) {
          const auto value = ini.get(section, key);
          (void)wire::parseLineEntry(value, wire::kLinkRates);
          (void)wire::parseLineEntry(value, wire::kLinkRates, true);
        }
      }
      ini.set("Ports", "COM1:", "9600,n,8,1");
      (void)winapi::IniFile::parse(ini.text());
      break;
    }
    default:
      try {
        (void)core::Parse_Install_Settings(QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                                           QStringLiteral("Install.ini"));
      } catch (...) {
      }
      break;
  }
  return 0;
}

#pragma once
// Stand-ins for the older serial/modem and TCP link libraries that TQ710B, TQ706C and TRW830C
// call: the same operations, argument orders and outcomes (nonzero done, 0 failed; the result
// word says whether the terminal did the command), carried by the frames of links/wire.
// They speak this system's own wire protocol and cannot drive terminals of the older generations.

#include <cstdint>
#include <memory>
#include <span>

namespace tessaly::wire {
class Channel;
class Clock;
}

namespace tessaly::legacylinks {

// Rates the serial stand-in accepts in a port's line settings.
inline constexpr std::uint32_t kLegacyRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Serial and modem line (the older serial library).
class SerialLibrary {
 public:
  explicit SerialLibrary(wire::Clock* clock = nullptr);
  ~SerialLibrary();
  SerialLibrary(const SerialLibrary&) = delete;
  SerialLibrary& operator=(const SerialLibrary&) = delete;

  int OpenComm(int port, int useModem, const char* telNumber, int waitDialSeconds);
  int CloseComm();
  int SendCommand(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                  std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs);
  int WriteData(const void* buffer, std::uint32_t length, std::uint8_t machine, std::uint8_t command,
                std::uint32_t param, std::uint16_t* result, std::uint32_t* value,
                std::uint32_t timeoutMs, int blockSize);
  int ReadData(void* buffer, std::uint32_t length, std::uint8_t machine, std::uint8_t command,
               std::uint32_t param, std::uint16_t* result, std::uint32_t* value,
               std::uint32_t timeoutMs, int blockSize);
  int DevicePowerON();
  int SetDeviceKind(int kind);
  int ReadDataOnline(std::uint8_t machine, void* buffer, std::uint32_t length, std::uint32_t timeoutMs);

  bool isOpen() const;
  int deviceKind() const;
  std::uint32_t baud() const;
  void setClock(wire::Clock* clock);
  // Caps every time-out (0: none), so that failure paths can be exercised quickly.
  void setTimeoutCap(std::uint32_t ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// TCP connection (the older TCP library).
class NetLibrary {
 public:
  explicit NetLibrary(wire::Clock* clock = nullptr);
  ~NetLibrary();
  NetLibrary(const NetLibrary&) = delete;
  NetLibrary& operator=(const NetLibrary&) = delete;

  int NetOpen(const char* address, long port);
  int NetClose();
  int NetSendCommand(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                     std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs);
  int NetWriteData(const void* buffer, std::uint32_t length, std::uint8_t machine,
                   std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                   std::uint32_t* value, std::uint32_t timeoutMs, int blockSize);
  int NetReadData(void* buffer, std::uint32_t length, std::uint8_t machine, std::uint8_t command,
                  std::uint32_t param, std::uint16_t* result, std::uint32_t* value,
                  std::uint32_t timeoutMs, int blockSize);
  int NetDevicePowerON();
  int NetSetDeviceKind(int kind);
  int NetReadDataOnline(void* buffer, std::uint32_t length, std::uint8_t machine,
                        std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs);

  bool isOpen() const;
  int deviceKind() const;
  void setClock(wire::Clock* clock);
  void setTimeoutCap(std::uint32_t ms);
  // Carries the frames over this channel (not owned) instead of a TCP connection, so that the
  // protocol can be driven in memory; NetOpen then connects nothing. Null: TCP again.
  void setChannel(wire::Channel* channel);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes `baud` into the line settings of COMn in the ports profile when it differs from what is
// there, keeping the rest of the entry. A rate of 0 or one the line does not support is never
// written. True when the entry now holds that rate.
bool writePortBaud(int port, std::int32_t baud);

}  // namespace tessaly::legacylinks

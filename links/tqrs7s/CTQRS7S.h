#pragma once
// Serial link to a terminal: the framed command protocol over a direct RS-232/RS-485 line or a
// line through a Hayes-compatible modem that the link dials.

#include <cstdint>
#include <memory>

#define TQRS7S_API __attribute__((visibility("default")))

namespace tessaly::wire {
class Clock;
}

class TQRS7S_API CTQRS7S {
 public:
  CTQRS7S();
  // Closes a port still open, so no port outlives its object.
  virtual ~CTQRS7S();
  // A link object owns its port: no copies that drive one port from two objects.
  CTQRS7S(const CTQRS7S&) = delete;
  CTQRS7S& operator=(const CTQRS7S&) = delete;

  int Z70OpenComm(int port, int usingModem, char* telNumber, unsigned long waitDialSeconds);
  int Z70CloseComm();
  int Z70DevicePowerON();
  int Z70Handshake(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                   std::uint16_t* result, std::uint32_t* value);
  int Z70SendCommand(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                     std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs);
  int Z70WriteData(void* buffer, std::uint32_t length, std::uint8_t machine, std::uint8_t command,
                   std::uint32_t param, std::uint16_t* result, std::uint32_t* value,
                   std::uint32_t timeoutMs, int blockSize);
  int Z70ReadData(void* buffer, std::uint32_t length, std::uint8_t machine, std::uint8_t command,
                  std::uint32_t param, std::uint16_t* result, std::uint32_t* value,
                  std::uint32_t timeoutMs, int blockSize);
  int Z70ReadDataOnline(std::uint8_t machine, void* buffer, std::uint16_t length,
                        std::uint32_t timeoutMs);
  std::uint32_t ATRecieveDataFromModem(char* buffer);

  // Time source for pauses and the modem's connect time (tests inject a manual clock).
  void SetClock(tessaly::wire::Clock* clock);
  unsigned long DialWaitSeconds() const;
  std::uint32_t Baud() const;

 protected:
  std::uint16_t Z70SetupConnect(int port);
  int ATSetupConnect(int portHandle, int port);
  int ATCommandToModem(int portHandle, const char* command);
  int ATRecieveResultFromModem(const char* command);
  void ATBreakFromDialing();
  int TimeOutSetting(std::uint32_t constantMs);
  int TransCommand(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                   std::uint16_t valueLow, std::uint16_t blockIndex, std::uint16_t dataLength);
  int ReceiveCmdAck(std::uint8_t machine, std::uint32_t timeoutMs);
  int ReceiveCmdExeResult(std::uint8_t machine, std::uint16_t* result, std::uint32_t* value,
                          std::uint32_t timeoutMs);
  int TransData(std::uint8_t machine, std::uint8_t* data, std::uint32_t length);
  int ReceiveData(std::uint8_t machine, std::uint8_t* data, std::uint32_t length,
                  std::uint32_t timeoutMs);
  int FpWriteBlock(void* buffer, std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                   std::uint16_t blockIndex, std::uint16_t length, std::uint16_t* result,
                   std::uint32_t* value, std::uint32_t timeoutMs);
  int FpReadBlock(void* buffer, std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                  std::uint16_t blockIndex, std::uint16_t length, std::uint16_t* result,
                  std::uint32_t* value, std::uint32_t timeoutMs);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

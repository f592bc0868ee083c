#pragma once
// TCP link to a terminal: the framed command protocol over one TCP connection per address.
// The library keeps the open connections of the process in one map keyed by the address text.

#include <cstdint>
#include <memory>

#define TQNET7S_API __attribute__((visibility("default")))

namespace tessaly::wire {
class Channel;
class Clock;
}

class TQNET7S_API CTQNET7S {
 public:
  CTQNET7S();
  // Closes a connection still held, so no socket outlives its object.
  virtual ~CTQNET7S();
  // A link object owns its connection: no copies that share one socket.
  CTQNET7S(const CTQNET7S&) = delete;
  CTQNET7S& operator=(const CTQNET7S&) = delete;

  int SocketOpen(const char* ipText, long port);
  int SocketClose();
  int SocketDevicePowerON();
  int SocketSendCommand(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                        std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs);
  int SocketReadData(void* buffer, std::uint32_t length, std::uint8_t machine,
                     std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                     std::uint32_t* value, std::uint32_t timeoutMs, int blockSize);
  int SocketWriteData(void* buffer, std::uint32_t length, std::uint8_t machine,
                      std::uint8_t command, std::uint32_t param, std::uint16_t* result,
                      std::uint32_t* value, std::uint32_t timeoutMs, int blockSize);
  int SocketReadDataOnline(void* buffer, std::uint32_t length, std::uint8_t machine,
                           std::uint16_t* result, std::uint32_t* value, std::uint32_t timeoutMs);

  // Time source for the pauses of the protocol (tests inject a manual clock); null = system.
  void SetClock(tessaly::wire::Clock* clock);
  // Carries the frames over this channel (not owned) instead of a TCP connection, so that the
  // protocol can be driven in memory; SocketOpen then connects nothing. Null: TCP again.
  void SetChannel(tessaly::wire::Channel* channel);
  // Number of connections in the process-wide map.
  static int OpenConnections();

 protected:
  int TransCommand2(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                    std::uint16_t valueLow, std::uint16_t blockIndex, std::uint16_t dataLength,
                    const std::uint8_t* data);
  int ReceiveData2(std::uint8_t machine, std::uint16_t* result, std::uint32_t* value,
                   std::uint8_t* data, std::uint32_t length, std::uint32_t timeoutMs);
  int FpReadBlock(void* buffer, std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                  std::uint16_t blockIndex, std::uint16_t length, std::uint16_t* result,
                  std::uint32_t* value, std::uint32_t timeoutMs);
  int FpWriteBlock(void* buffer, std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                   std::uint16_t blockIndex, std::uint16_t length, std::uint16_t* result,
                   std::uint32_t* value, std::uint32_t timeoutMs);
  // Frame steps in the serial manner over the socket.
  int TransCommand(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                   std::uint16_t valueLow, std::uint16_t blockIndex, std::uint16_t dataLength);
  int TransCommand1(std::uint8_t machine, std::uint8_t command, std::uint32_t param,
                    std::uint16_t valueLow, std::uint16_t blockIndex, std::uint16_t dataLength);
  int ReceiveCmdAck(std::uint8_t machine, std::uint32_t timeoutMs);
  int ReceiveCmdExeResult(std::uint8_t machine, std::uint16_t* result, std::uint32_t* value,
                          std::uint32_t timeoutMs);
  int ReceiveData(std::uint8_t machine, std::uint8_t* data, std::uint32_t length,
                  std::uint32_t timeoutMs);
  int TransData(std::uint8_t machine, const std::uint8_t* data, std::uint32_t length);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

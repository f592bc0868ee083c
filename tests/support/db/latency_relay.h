#pragma once
// A TCP relay on 127.0.0.1 that holds every chunk of bytes for half a round trip before passing
// it on, in each direction: the database benchmarks put it between the program and the server
// to measure what a network's latency costs, and tests make it a path that dies without a reset
// (stall) to show how the program finds a dead path.
//
//   Latency_Relay relay("127.0.0.1", 5432, 0.5); // listens on 127.0.0.1:relay.port()
//   relay.stall();                               // the connections made so far pass nothing on
//   relay.cut();                                 // and are closed on both sides

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tessaly::testing {

class Latency_Relay {
public:
    // Listens on a free port of 127.0.0.1; each connection accepted there is joined to a new
    // connection to host:port. Throws std::runtime_error when either cannot be made.
    Latency_Relay(const std::string& host, int port, double roundTripMs);
    ~Latency_Relay();
    Latency_Relay(const Latency_Relay&) = delete;
    Latency_Relay& operator=(const Latency_Relay&) = delete;

    int port() const { return port_; }
    // Bytes passed on in each direction so far.
    std::uint64_t bytesToServer() const { return toServer_; }
    std::uint64_t bytesToClient() const { return toClient_; }

    // From now on the connections joined so far pass nothing on, in either direction, a close
    // neither: their bytes are taken (so both ends' systems see them acknowledged) and dropped,
    // as on a path that died without a reset. Connections accepted later pass as before.
    void stall();
    // Closes every connection joined so far, on both sides, as a path that comes back would let
    // each end learn that the other has gone.
    void cut();

private:
    enum class Command { None, Stall, Cut, End };
    void serve();
    // Hands a command to the serving thread and waits until it was carried out.
    void order(Command c);
    std::string host_;
    int targetPort_;
    std::int64_t holdNs_;
    int listenFd_ = -1;
    int wakeFd_ = -1; // an eventfd that brings a command to the serving thread
    int port_ = 0;
    std::atomic<std::uint64_t> toServer_{0}, toClient_{0};
    std::mutex commandLock_;
    std::condition_variable commandDone_;
    Command command_ = Command::None;
    std::thread thread_;
};

} // namespace tessaly::testing

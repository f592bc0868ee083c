#pragma once
// A TCP relay on 127.0.0.1 that holds every chunk of bytes for half a round trip before passing
// it on, in each direction: the database benchmarks put it between the program and the server
// to measure what a network's latency costs.
//
//   Latency_Relay relay("127.0.0.1", 5432, 0.5); // listens on 127.0.0.1:relay.port()

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace tessaly::bench {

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

private:
    void serve();
    std::string host_;
    int targetPort_;
    std::int64_t holdNs_;
    int listenFd_ = -1;
    int wakeFd_ = -1; // an eventfd that ends the serving thread
    int port_ = 0;
    std::atomic<std::uint64_t> toServer_{0}, toClient_{0};
    std::thread thread_;
};

} // namespace tessaly::bench

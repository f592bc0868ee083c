/*
 * Answers wire commands as a set of terminals would, over TCP connections and serial-style lines,
 * and logs the traffic for tests to inspect. Each line is served by one thread that loops over the
 * same steps: fill a buffer, find a command, take a matching fault, run the handler for the
 * terminal's kind, then encode and send the reply. Terminal states, command tables, faults, logs
 * and overlap marks are shared by those threads under mutex_, while linesMutex_ guards the lists
 * of lines, threads and descriptors. Terminals must be added before their commands arrive, because
 * a command for an unknown machine number gets no answer.
 */
#include "tests/support/simulator/simulator.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "links/wire/frames.h"

namespace tessaly::sim {

using namespace tessaly::wire;

namespace {

// Uses the steady clock, so a change of the wall clock cannot stretch or cut a deadline or the
// pacing.
std::int64_t nowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void sleepMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// One byte stream to the PC: a pty master or an accepted TCP connection.
struct Simulator::Line {
  int fd = -1;
  int client = 0;
  bool tcp = false;
  std::uint32_t paceBaud = 0;
  // Held for a whole write, because pushRecord() may write to this line from another thread while
  // its serving thread replies; without it the bytes of two frames could mix.
  std::mutex writeMutex;
  // The time at which the bytes sent so far would have left a line of paceBaud; the next chunk
  // waits for it.
  std::int64_t lineFreeUs = 0;
  Bytes pending;  // bytes read but not yet parsed

  // Writes everything, paced to the line's baud when asked; false when the far side is gone.
  bool write(const std::uint8_t* b, std::size_t n, std::size_t segment = 0,
             std::uint32_t segmentGapMs = 0) {
    std::lock_guard lock(writeMutex);
    std::size_t chunk = n;
    // Small chunks spread the bytes over time as a real line does; a segment size, when given,
    // takes precedence over this.
    if (paceBaud) chunk = 8;
    if (segment) chunk = segment;
    for (std::size_t at = 0; at < n;) {
      const std::size_t k = std::min(chunk, n - at);
      if (paceBaud) {
        const auto now = nowUs();
        // An idle spell earns no credit: without this, the first chunks after a pause would go out
        // in one burst.
        if (lineFreeUs < now) lineFreeUs = now;
        const auto wait = lineFreeUs - now;
        if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
        // Ten bits a byte, in microseconds: 8 bytes at 9600 baud take 8 * 10,000,000 / 9600 =
        // 8333.
        lineFreeUs += std::int64_t(k) * 10'000'000 / paceBaud;
      }
      if (!writeAll(b + at, k)) return false;
      at += k;
      if (segmentGapMs && at < n) sleepMs(segmentGapMs);
    }
    return true;
  }

  bool writeAll(const std::uint8_t* b, std::size_t n) {
    std::size_t done = 0;
    // One deadline of five seconds covers the whole call, and it is looked at only when the
    // descriptor takes no more bytes.
    const auto deadline = nowUs() + 5'000'000;
    while (done < n) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
      // would by default end the test process.
      const auto r = tcp ? ::send(fd, b + done, n - done, MSG_NOSIGNAL) : ::write(fd, b + done, n - done);
      if (r > 0) {
        done += std::size_t(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno == EAGAIN && nowUs() < deadline) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 20);
        continue;
      }
      return false;
    }
    return true;
  }

  enum class Fill { Ok, TimedOut, Stopped, HungUp };

  // Reads until `pending` holds n bytes, the time-out passes, stop is set or the far side left.
  Fill fill(std::size_t n, int timeoutMs, const std::atomic<bool>& stop, bool endOnHangUp) {
    // A negative time-out means no deadline, which is how the serving loops wait for the next
    // command.
    const auto deadline = timeoutMs < 0 ? INT64_MAX : nowUs() + std::int64_t(timeoutMs) * 1000;
    std::uint8_t chunk[4096];
    while (pending.size() < n) {
      if (stop) return Fill::Stopped;
      if (nowUs() >= deadline) return Fill::TimedOut;
      pollfd p{fd, POLLIN, 0};
      // The short poll bounds how long a set stop flag or a passed deadline goes unnoticed to
      // about 20 ms.
      const int ready = ::poll(&p, 1, 20);
      if (ready <= 0) continue;
      if (p.revents & POLLIN) {
        const auto r = ::read(fd, chunk, sizeof chunk);
        if (r > 0) {
          pending.insert(pending.end(), chunk, chunk + r);
          continue;
        }
        if (r == 0 && tcp) return Fill::HungUp;
        if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      }
      // A pty master sees a hang-up while no one holds the device open.
      if (tcp || endOnHangUp) return Fill::HungUp;
      // Half a command left by a link that closed the device must not be joined to the first bytes
      // of the next one. The pause keeps the loop from spinning, since poll returns at once while
      // the hang-up lasts.
      pending.clear();
      sleepMs(5);
    }
    return Fill::Ok;
  }

  // Needs at least n bytes in pending, so callers first wait for fill() to return Ok. Bytes beyond
  // n stay for the next frame.
  Bytes take(std::size_t n) {
    Bytes out(pending.begin(), pending.begin() + std::ptrdiff_t(n));
    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(n));
    return out;
  }
};

namespace store {

CommandTable table() {
  CommandTable t;
  t[kEcho] = {Direction::None, [](TerminalState&, const Request& r) {
                return Reply{1, r.param + r.valueLow, {}};
              }};
  // Block 0 fixes the block size for the whole transfer, so a shorter last block still lands at
  // the right place. With param 100 and a first block of 256 bytes, block 2 starts at 100 + 2 *
  // 256 = 612.
  auto place = [](TerminalState& s, const Request& r) {
    if (r.blockIndex == 0) s.lastBlockSize = r.dataLength;
    return std::size_t(r.param) + std::size_t(r.blockIndex) * s.lastBlockSize;
  };
  t[kRead] = {Direction::Read, [place](TerminalState& s, const Request& r) {
                const auto at = place(s, r);
                // The data starts zero-filled at the requested length, so whatever lies past the
                // end of the memory reads as 0.
                Reply reply{1, std::uint32_t(r.valueLow) + 1, Bytes(r.dataLength, 0)};
                for (std::size_t i = 0; i < r.dataLength && at + i < s.memory.size(); ++i)
                  reply.data[i] = s.memory[at + i];
                return reply;
              }};
  t[kWrite] = {Direction::Write, [place](TerminalState& s, const Request& r) {
                 const auto at = place(s, r);
                 // Grows the memory to the end of the block; a gap before the block is filled with
                 // zeros.
                 if (s.memory.size() < at + r.data.size()) s.memory.resize(at + r.data.size());
                 std::copy(r.data.begin(), r.data.end(), s.memory.begin() + std::ptrdiff_t(at));
                 return Reply{1, std::uint32_t(r.valueLow) + 1, {}};
               }};
  t[kRefuse] = {Direction::None, [](TerminalState&, const Request&) {
                  return Reply{0, 0xDEAD, {}};
                }};
  return t;
}

}  // namespace store

Simulator::Simulator() { kinds_["store"] = store::table(); }

// The threads use this object's members, so they must be joined before those are destroyed.
Simulator::~Simulator() { stop(); }

// Replaces the kind's whole table, unlike addCommand(), which sets one code and creates the kind
// if it does not exist.
void Simulator::registerKind(const std::string& kind, CommandTable table) {
  std::lock_guard lock(mutex_);
  kinds_[kind] = std::move(table);
}

void Simulator::addCommand(const std::string& kind, std::uint8_t code, CommandEntry entry) {
  std::lock_guard lock(mutex_);
  kinds_[kind][code] = std::move(entry);
}

// Adding a number again changes its kind but keeps the state it already holds.
void Simulator::addTerminal(std::uint8_t machine, const std::string& kind) {
  std::lock_guard lock(mutex_);
  auto& t = terminals_[machine];
  t.machine = machine;
  t.kind = kind;
}

// Throws std::out_of_range for an unknown number. f runs with mutex_ held, and the mutex is not
// recursive, so f must not call simulator methods that lock it, such as addFault() or
// transcript().
void Simulator::withTerminal(std::uint8_t machine, const std::function<void(TerminalState&)>& f) {
  std::lock_guard lock(mutex_);
  f(terminals_.at(machine));
}

void Simulator::addFault(Fault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

void Simulator::clearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

// Returns a copy, so the caller can walk it while serving threads go on appending.
std::vector<FrameRecord> Simulator::transcript() const {
  std::lock_guard lock(mutex_);
  return transcript_;
}

std::vector<Request> Simulator::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int Simulator::wakeUps() const {
  std::lock_guard lock(mutex_);
  return wakeUps_;
}

// Leaves busyLine_ and lastLine_ alone, so an exchange or block transfer under way is still
// tracked.
void Simulator::clearTranscript() {
  std::lock_guard lock(mutex_);
  transcript_.clear();
  requests_.clear();
  wakeUps_ = 0;
  overlaps_ = 0;
}

void Simulator::record(bool fromPc, bool tcp, const std::uint8_t* bytes, std::size_t n) {
  std::lock_guard lock(mutex_);
  transcript_.push_back({fromPc, tcp, Bytes(bytes, bytes + n)});
}

void Simulator::noteRequest(const Request& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
}

int Simulator::overlaps() const {
  std::lock_guard lock(mutex_);
  return overlaps_;
}

// Replays the logged requests in order. If client 1 opens, client 2 opens, client 1 closes and
// client 2 closes on one machine, each came between the other's commands and the result is 2.
int Simulator::brokenOperations(std::uint8_t opens, std::uint8_t closes) const {
  std::lock_guard lock(mutex_);
  using Key = std::pair<std::uint8_t, int>;  // machine, client
  std::set<Key> open, broken;
  int count = 0;
  for (const Request& r : requests_) {
    // Every operation that another client holds open on this machine is marked broken before the
    // request's own open or close is applied.
    for (const Key& k : open)
      if (k.first == r.machine && k.second != r.client) broken.insert(k);
    const Key key{r.machine, r.client};
    if (r.command == opens) open.insert(key);
    // Closing without an open operation counts nothing, and the set keeps several intrusions into
    // one operation as a single entry.
    if (r.command == closes && open.erase(key) && broken.erase(key)) ++count;
  }
  // Operations still open at the end of the log count too if they were broken.
  return count + int(broken.size());
}

// Counts an overlap when another line's exchange with this machine is still open, and also when a
// later block follows an exchange that another line ended. One request can meet both conditions
// and add two.
void Simulator::beginExchange(const void* line, const Request& request) {
  std::lock_guard lock(mutex_);
  const auto busy = busyLine_.find(request.machine);
  if (busy != busyLine_.end() && busy->second && busy->second != line) ++overlaps_;
  const auto last = lastLine_.find(request.machine);
  // 0xFFFF marks a command without blocks, so it must not pass for a late block.
  const bool laterBlock = request.blockIndex != 0xFFFF && request.blockIndex > 0;
  if (laterBlock && last != lastLine_.end() && last->second != line) ++overlaps_;
  busyLine_[request.machine] = line;
}

void Simulator::endExchange(const void* line, std::uint8_t machine) {
  std::lock_guard lock(mutex_);
  // A newer exchange on another line may have taken over the mark; only the line that holds it may
  // clear it.
  if (busyLine_[machine] == line) busyLine_[machine] = nullptr;
  lastLine_[machine] = line;
}

// Marks one exchange open from its command until its reply is about to go out (or it was
// dropped). It ends before the last bytes are written: a client kept apart from this one sends
// nothing before that reply arrived, so its command must not be taken for an overlap.
struct Simulator::ExchangeScope {
  Simulator& simulator;
  const void* line;
  std::uint8_t machine;
  // Makes end() act once. A second call from the destructor would write lastLine_ again, perhaps
  // over that of an exchange which another line finished in between.
  bool open = true;
  ExchangeScope(Simulator& s, const void* l, const Request& r) : simulator(s), line(l), machine(r.machine) {
    simulator.beginExchange(line, r);
  }
  void end() {
    if (open) simulator.endExchange(line, machine);
    open = false;
  }
  // Covers the paths that leave the loop turn early, such as a lost command or a damaged data
  // packet.
  ~ExchangeScope() { end(); }
};

bool Simulator::knows(std::uint8_t machine) const {
  std::lock_guard lock(mutex_);
  return terminals_.count(machine) != 0;
}

// Faults are tried in the order they were added, and the first that fits is used. It is used up
// even if its kind has no effect on this sort of line, such as SplitReply on a serial one.
std::optional<Fault> Simulator::takeFault(std::uint8_t command) {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->command && *it->command != command) continue;
    // Copied first, because erasing the entry invalidates the iterator. A fault with times 2 drops
    // to 1 and stays, then drops to 0 and is removed.
    Fault f = *it;
    if (--it->times <= 0) faults_.erase(it);
    return f;
  }
  return std::nullopt;
}

// Looks the command up for the addressed terminal's kind; false when no terminal has that number.
bool Simulator::execute(const Request& request, Reply& reply, Direction& direction) {
  // The handler runs under this lock, so commands from several lines change a terminal's state one
  // at a time; a handler must not call back into methods that lock mutex_.
  std::lock_guard lock(mutex_);
  auto t = terminals_.find(request.machine);
  if (t == terminals_.end()) return false;
  // A kind that was never registered gets an empty table here, so its commands are refused below
  // like unknown codes.
  const auto& table = kinds_[t->second.kind];
  auto e = table.find(request.command);
  if (e == table.end() || !e->second.handle) {
    reply = Reply{0, 0, {}};
    direction = Direction::None;
    return true;
  }
  direction = e->second.direction;
  reply = e->second.handle(t->second, request);
  // A block read's reply has the length the PC asked for: shorter data is padded with zeros and
  // longer data is cut.
  if (request.isBlock() && direction == Direction::Read) reply.data.resize(request.dataLength);
  return true;
}

namespace {

// Direction of a command for a terminal, looked up before the data of a block write is read.
Direction directionOf(const std::map<std::string, CommandTable>& kinds,
                      const std::map<std::uint8_t, TerminalState>& terminals, std::uint8_t machine,
                      std::uint8_t command) {
  // The caller must hold mutex_, since the maps are the shared ones. Anything unknown yields None,
  // so no data block is awaited for it.
  auto t = terminals.find(machine);
  if (t == terminals.end()) return Direction::None;
  auto k = kinds.find(t->second.kind);
  if (k == kinds.end()) return Direction::None;
  auto e = k->second.find(command);
  return e == k->second.end() ? Direction::None : e->second.direction;
}

// Drops bytes until a CommandPacket with a good sum starts the buffer; false when more are needed.
bool syncToCommand(Bytes& pending) {
  while (pending.size() >= kCommandPacketSize) {
    if (pending[0] == 0x55 && pending[1] == 0xAA && CommandPacket::decode(pending.data()))
      return true;
    // Drops a single byte at a time, so a command that starts inside the noise is still found: in
    // 55 55 AA the first byte goes and the second begins the packet.
    pending.erase(pending.begin());
  }
  return false;
}

// Leaves data empty; the serving loops fill it once the block of a write has arrived.
Request toRequest(const CommandPacket& p, int client) {
  Request r;
  r.client = client;
  r.machine = p.machine;
  r.command = p.command;
  r.param = p.param;
  r.valueLow = p.valueLow;
  r.blockIndex = p.blockIndex;
  r.dataLength = p.dataLength;
  return r;
}

}  // namespace

void Simulator::serveSerial(int fd, const std::atomic<bool>& stop, std::uint32_t paceBaud,
                            bool endOnHangUp) {
  auto line = std::make_shared<Line>();
  line->fd = fd;
  line->client = ++clients_;
  line->paceBaud = paceBaud;
  {
    std::lock_guard lock(linesMutex_);
    // From here on pushRecord() can reach this line.
    lines_.push_back(line);
  }
  auto done = [&] {
    std::lock_guard lock(linesMutex_);
    lines_.erase(std::remove(lines_.begin(), lines_.end(), line), lines_.end());
  };
  for (;;) {
    auto state = line->fill(kCommandPacketSize, -1, stop, endOnHangUp);
    if (state != Line::Fill::Ok) {
      if (state == Line::Fill::HungUp && !endOnHangUp) continue;
      break;
    }
    if (!syncToCommand(line->pending)) continue;
    const Bytes head = line->take(kCommandPacketSize);
    record(true, false, head.data(), head.size());
    // A wake-up is only counted: it gets no answer and does not appear in requests().
    if (isWakeUpPacket(head.data())) {
      std::lock_guard lock(mutex_);
      ++wakeUps_;
      continue;
    }
    const auto packet = *CommandPacket::decode(head.data());
    if (!knows(packet.machine)) continue;  // another terminal's command on a shared line
    noteRequest(toRequest(packet, line->client));
    // Lives for one turn of the loop, so each continue below also closes the exchange.
    ExchangeScope exchange(*this, line.get(), toRequest(packet, line->client));
    const auto fault = takeFault(packet.command);
    if (fault && fault->kind == FaultKind::LoseAck) continue;
    const auto ack = encodeCommandAck(packet.machine);
    Request request = toRequest(packet, line->client);
    Direction direction;
    {
      std::lock_guard lock(mutex_);
      direction = directionOf(kinds_, terminals_, packet.machine, packet.command);
    }
    // The acknowledgement goes out alone only where the PC acts on it (a block write sends its
    // data after it) or the result is late; otherwise it leaves with the result, so a PC that
    // drops its input between tries never keeps one half of an answer.
    const bool ackAlone = (request.isBlock() && direction == Direction::Write) ||
                          (fault && fault->kind == FaultKind::LateResult);
    if (ackAlone) {
      line->write(ack.data(), ack.size());
      record(false, false, ack.data(), ack.size());
    }
    if (request.isBlock() && direction == Direction::Write) {
      const std::size_t size = request.dataLength + kDataPacketOverhead;
      // If the data does not arrive within three seconds, the command ends without a result and
      // the line goes on to the next one; bytes that did arrive stay in pending and are searched
      // for a command.
      if (line->fill(size, 3000, stop, endOnHangUp) != Line::Fill::Ok) continue;
      const Bytes frame = line->take(size);
      record(true, false, frame.data(), frame.size());
      // A damaged data packet gets no result: the PC tries again.
      if (!dataPacketMatches(frame.data(), request.dataLength, packet.machine)) continue;
      // Strips the framing, 3 bytes ahead of the data and 2 after it.
      request.data.assign(frame.begin() + 3, frame.end() - 2);
    }
    Reply reply;
    execute(request, reply, direction);
    // The handler has already run, so this fault changes the answer but not what the command did
    // to the terminal.
    if (fault && fault->kind == FaultKind::Refuse) reply = Reply{0, reply.value, {}};
    ExecResult result{packet.machine, reply.result, reply.value};
    // Changed before encoding, so the sum matches the wrong number and only the machine check can
    // reject the result; BadSum alters the encoded bytes instead.
    if (fault && fault->kind == FaultKind::WrongMachine) ++result.machine;
    auto bytes = result.encode();
    if (fault && fault->kind == FaultKind::BadSum) bytes[8] = std::uint8_t(bytes[8] + 1);
    // Sleeps without mutex_, so other lines are still served, and with the exchange open, so a
    // command they send to this machine meanwhile counts as an overlap.
    if (fault && fault->kind == FaultKind::LateResult) sleepMs(fault->delayMs);
    // A refused read sends no data packet on a serial line. When data does follow, the exchange
    // stays open until just before that packet.
    const bool withData = request.isBlock() && direction == Direction::Read && reply.result == 1;
    if (!withData) exchange.end();
    if (!ackAlone) {
      Bytes both(ack.begin(), ack.end());
      both.insert(both.end(), bytes.begin(), bytes.end());
      // Logged as two frames although they leave in one write, so the transcript has the same
      // shape whether or not the acknowledgement went alone.
      record(false, false, ack.data(), ack.size());
      line->write(both.data(), both.size());
    } else {
      line->write(bytes.data(), bytes.size());
    }
    record(false, false, bytes.data(), bytes.size());
    if (withData) {
      Bytes frame(reply.data.size() + kDataPacketOverhead);
      encodeDataPacket(packet.machine, reply.data.data(), reply.data.size(), frame.data());
      // Flips one bit in the packet's last byte, after the sum was computed, so the data itself
      // stays intact.
      if (fault && fault->kind == FaultKind::BadDataSum) frame.back() ^= 1;
      exchange.end();
      line->write(frame.data(), frame.size());
      record(false, false, frame.data(), frame.size());
    }
  }
  done();
}

void Simulator::serveTcp(int fd) {
  auto line = std::make_shared<Line>();
  line->fd = fd;
  line->client = ++clients_;
  line->tcp = true;
  {
    std::lock_guard lock(linesMutex_);
    lines_.push_back(line);
  }
  for (;;) {
    if (line->fill(kCommandPacketSize, -1, stopping_, true) != Line::Fill::Ok) break;
    if (!syncToCommand(line->pending)) continue;
    const Bytes head = line->take(kCommandPacketSize);
    if (isWakeUpPacket(head.data())) {
      record(true, true, head.data(), head.size());
      std::lock_guard lock(mutex_);
      ++wakeUps_;
      continue;
    }
    const auto packet = *CommandPacket::decode(head.data());
    Request request = toRequest(packet, line->client);
    Direction direction;
    {
      std::lock_guard lock(mutex_);
      direction = directionOf(kinds_, terminals_, packet.machine, packet.command);
    }
    Bytes frame = head;
    if (request.isBlock() && direction == Direction::Write) {
      // Over TCP the block follows its command without waiting for an acknowledgement: two start
      // bytes, the data, then two closing bytes, hence 4 more than dataLength.
      const std::size_t rest = request.dataLength + 4u;
      // Unlike the serial loop, a missing block ends the connection.
      if (line->fill(rest, 3000, stopping_, true) != Line::Fill::Ok) break;
      const Bytes tail = line->take(rest);
      frame.insert(frame.end(), tail.begin(), tail.end());
      if (tail[0] != 0x55 || tail[1] != 0xAA) {
        record(true, true, frame.data(), frame.size());
        continue;
      }
      request.data.assign(tail.begin() + 2, tail.end() - 2);
    }
    // Logged before the machine is looked up, so the transcript also holds commands for numbers
    // that requests() leaves out.
    record(true, true, frame.data(), frame.size());
    if (!knows(packet.machine)) continue;
    noteRequest(request);
    ExchangeScope exchange(*this, line.get(), request);
    const auto fault = takeFault(packet.command);
    if (fault && fault->kind == FaultKind::LoseAck) continue;
    Reply reply;
    execute(request, reply, direction);
    const bool bare = fault && fault->kind == FaultKind::BareRefuse;
    if (fault && (fault->kind == FaultKind::Refuse || bare)) reply = Reply{0, reply.value, {}};
    ExecResult result{packet.machine, reply.result, reply.value};
    if (fault && fault->kind == FaultKind::WrongMachine) ++result.machine;
    // Ignores the result, unlike the serial loop, because a refused read keeps its full length
    // here.
    const bool withData = request.isBlock() && direction == Direction::Read;
    Bytes out(kFrameBufferSize);
    auto n = encodeTcpReply(result, reply.data.data(), withData ? reply.data.size() : 0,
                            out.data());
    // The terminals simulated here keep a refused block read's reply at its full length; the
    // bare 10-byte refusal, which a reader must wait out, is the BareRefuse fault.
    if (withData && result.result != 1 && !bare) {
      // The start bytes of the data part go right behind the 10-byte result; the data of a refusal
      // made by a fault stays zero from the buffer's initialization.
      out[10] = 0x55;
      out[11] = 0xAA;
      n = request.dataLength + kTcpReplyOverhead;
    }
    out.resize(withData ? n : kExecResultSize);
    if (fault && fault->kind == FaultKind::BadSum) out[8] = std::uint8_t(out[8] + 1);
    if (fault && fault->kind == FaultKind::LateResult) sleepMs(fault->delayMs);
    record(false, true, out.data(), out.size());
    exchange.end();
    // The transcript already holds the whole reply, though only half is sent: 5 bytes of a 10-byte
    // result.
    if (fault && fault->kind == FaultKind::CloseMidReply) {
      line->write(out.data(), out.size() / 2);
      break;
    }
    // Replies of up to 64 bytes go out 3 at a time and longer ones 128 at a time, with 2 ms
    // between: a 10-byte reply arrives as 3, 3, 3 and 1.
    if (fault && fault->kind == FaultKind::SplitReply)
      line->write(out.data(), out.size(), out.size() <= 64 ? 3 : 128, 2);
    else
      line->write(out.data(), out.size());
  }
  {
    // Only shuts the connection down; the accepting thread closes the descriptor after joining
    // this one, so its number is not reused while a pushRecord() call may still hold the line.
    std::lock_guard lock(linesMutex_);
    lines_.erase(std::remove(lines_.begin(), lines_.end(), line), lines_.end());
  }
  ::shutdown(fd, SHUT_RDWR);
}

// Returns 0 when the listener cannot be set up.
std::uint16_t Simulator::startTcp() {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) return 0;
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname() then reads back.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listener);
    return 0;
  }
  std::lock_guard lock(linesMutex_);
  fds_.push_back(listener);
  threads_.emplace_back([this, listener] {
    std::vector<std::thread> connections;
    std::vector<int> open;
    while (!stopping_) {
      pollfd p{listener, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      // Non-blocking, because writeAll() relies on EAGAIN to enforce its deadline.
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      // Without this, the system could merge the small segments of a SplitReply.
      int nodelay = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, sizeof nodelay);
      open.push_back(fd);
      connections.emplace_back([this, fd] { serveTcp(fd); });
    }
    for (auto& t : connections) t.join();
    for (int fd : open) ::close(fd);
  });
  return ntohs(addr.sin_port);
}

// Returns an empty string when the pseudo-terminal cannot be set up.
std::string Simulator::startPty(std::uint32_t paceBaud) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    return {};
  }
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) {
    ::close(master);
    return {};
  }
  // Raw from the start, so nothing echoes or rewrites bytes before the link sets its mode.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) {
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::close(slave);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  std::lock_guard lock(linesMutex_);
  fds_.push_back(master);
  // Hang-ups do not end this loop, so a link can close the device and open it again.
  threads_.emplace_back([this, master, paceBaud] { serveSerial(master, stopping_, paceBaud, false); });
  return name;
}

void Simulator::pushRecord(std::uint8_t machine, const Bytes& data) {
  std::vector<std::shared_ptr<Line>> lines;
  {
    std::lock_guard lock(linesMutex_);
    // Works on a copy, so a slow paced write does not hold linesMutex_; the shared pointers keep
    // each Line alive even if its thread ends meanwhile.
    lines = lines_;
  }
  for (auto& line : lines) {
    Bytes frame(data.size() + kTcpReplyOverhead);
    std::size_t n;
    if (line->tcp)
      n = encodeTcpReply(ExecResult{machine, 1, 0}, data.data(), data.size(), frame.data());
    else
      n = encodeDataPacket(machine, data.data(), data.size(), frame.data());
    record(false, line->tcp, frame.data(), n);
    line->write(frame.data(), n);
  }
}

// May be called again, as the destructor does after an explicit stop: the lists are then empty.
// Nothing sets stopping_ back, so lines started later end at once.
void Simulator::stop() {
  stopping_ = true;
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(linesMutex_);
    // Joined outside the lock, because each serving thread takes linesMutex_ to remove its line
    // before it ends; holding it here would deadlock.
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
  std::lock_guard lock(linesMutex_);
  // Closed only after the joins, so no serving thread still polls or reads these descriptors.
  for (int fd : fds_) ::close(fd);
  fds_.clear();
}

}  // namespace tessaly::sim

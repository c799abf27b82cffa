// The far end of the board's debug link for tests: an OS-Link peer that clocks the link with
// TMS 0, sends what is queued on TDI, parses every TDO sample into packets and, like the host,
// acknowledges each data byte it receives with TDI 1 on data bit 4 and 0 on bit 5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "tests/sim/cable.h"

namespace sim_test {

struct Packet {
  enum class Kind { kData, kAck };
  Kind kind;
  std::uint8_t byte;  // data packets only
  std::size_t start;  // clock whose sample showed the packet's first 1
};

class LinkPeer {
 public:
  // The cable must already be in Shift-DR with the debug-link instruction.
  explicit LinkPeer(Cable& cable) : cable_(cable) {}

  // One clock. TDI: the peer's own acknowledge when due, else the queue, else 0.
  void Clock();
  void Run(int clocks);
  // Queues an idle 0 and a data packet on TDI. Returns the clock that will carry its first 1.
  std::size_t QueueByte(std::uint8_t byte);
  // Queues an idle 0 and an acknowledge packet 1, 0.
  void QueueAck();

  // Sends each byte and waits, up to ack_wait clocks after its stop bit, for an acknowledge
  // that started after the byte's first 1. Returns false at the first byte without one.
  bool Send(const std::vector<std::uint8_t>& bytes, int ack_wait = 80);
  // Clocks until `count` more data packets have arrived, or `quiet` clocks pass without one.
  std::vector<std::uint8_t> Receive(std::size_t count, int quiet = 300);

  // Block read request and its reply bytes (length byte first).
  std::vector<std::uint8_t> ReadBlock(std::uint32_t address, std::size_t reply_bytes);
  // Block write: count byte, address and data, as a host sends them. True when all acked.
  bool WriteBlock(std::uint32_t address, const std::vector<std::uint8_t>& data);

  // Clock index of the next clock (the number of clocks given so far).
  std::size_t Now() const { return tdo.size(); }
  // The packets of a kind that started at or after clock `from`.
  std::vector<Packet> PacketsFrom(std::size_t from, Packet::Kind kind) const;

  bool auto_ack = true;
  std::vector<int> tdo;         // every sample, by clock
  std::vector<Packet> packets;  // parsed from tdo, in order
  int framing_errors = 0;       // data packets whose stop bit was not 0

 private:
  enum class Rx { kIdle, kFirstOne, kData, kStop };
  void Parse(int bit);
  // An acknowledge started at or after clock `from`; cheap however long the peer has run.
  bool AckFrom(std::size_t from) const;

  Cable& cable_;
  std::deque<int> queue_;
  Rx rx_ = Rx::kIdle;
  int rx_bit_ = 0;
  std::uint8_t rx_byte_ = 0;
  std::size_t rx_start_ = 0;
};

// Four bytes, least significant first.
std::vector<std::uint8_t> WordBytes(std::uint32_t word);

}  // namespace sim_test

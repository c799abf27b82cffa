// The host's side of connect, erase and write, as block reads and writes through the link
// peer, for the trap tests. Written from the host's contract with the trap handler, apart
// from the board's sim/ code, so that a slip on either side shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/board.h"
#include "tests/sim/cable.h"
#include "tests/sim/link_peer.h"

namespace sim_test {

struct WordWrite {
  std::uint32_t address;
  std::uint32_t value;
};

// The thirteen word writes that restart the CPU into the trap handler, in order.
const std::vector<WordWrite>& StartTable();

// `length` bytes of a trap image that loops at its first instruction for ever (at least two
// bytes); no byte is 0, so an image that never arrived shows.
std::vector<std::uint8_t> TrapImage(std::size_t length);

// The workspace pointer a host writes for an image of `length` bytes.
std::uint32_t HostWptr(std::size_t length);

// Not a multiple of 4: the last block carries padding, and the workspace pointer rounds down.
constexpr std::size_t kDefaultImageLength = 13;

// A connect step by step; the defaults are a host that does everything right.
struct ConnectPlan {
  std::vector<std::uint8_t> image = TrapImage(kDefaultImageLength);  // trap.bin
  bool halt = true;
  bool halt_after_load = false;                 // halt only after the clear and the load
  std::optional<std::uint32_t> uncleared_word;  // a trap-area word the clear leaves out
  std::vector<WordWrite> after_load;            // word writes between the load and the pointers
  std::optional<std::uint32_t> iptr;            // default kTrapLoadAddress
  std::optional<std::uint32_t> wptr;            // default HostWptr(image.size())
  bool table = true;
  std::optional<std::uint32_t> emi = sim::kEmiTrapSetting;  // nullopt: not written
};

// The mailbox fields a host writes before the command word.
struct MailboxFields {
  std::uint32_t dest = 0;
  std::uint32_t source = 0;
  std::uint32_t length = 0;
  std::uint32_t base = 0;
};

// A board with the cable in the debug link and a peer on it. Replies are 4-byte blocks, so
// that a word read is short and a thousand polls stay fast.
class TrapHost {
 public:
  explicit TrapHost(const sim::BoardConfig& config = {});
  TrapHost(const TrapHost&) = delete;
  TrapHost& operator=(const TrapHost&) = delete;

  bool WriteWord(std::uint32_t address, std::uint32_t value);
  // A block read's first four bytes; 0 and a test failure when the reply is short.
  std::uint32_t ReadWord(std::uint32_t address);
  // Block writes of at most 252 bytes, the last padded with zero bytes to a word.
  bool WriteBytes(std::uint32_t address, const std::vector<std::uint8_t>& data);
  void WriteWords(const std::vector<WordWrite>& writes);

  // Returns JTiptr as read at the end.
  std::uint32_t Connect(const ConnectPlan& plan = {});

  // The mailbox address as a host finds it: read from kTrapWptrAddress.
  std::uint32_t Wptr() { return ReadWord(sim::kTrapWptrAddress); }
  std::uint32_t Buffer() { return Wptr() + sim::kMailboxBuffer; }
  // Fields, then the command word.
  void Command(std::uint32_t command, const MailboxFields& fields);
  // Stages data in the buffer and commands its program at dest.
  void Program(std::uint32_t dest, const std::vector<std::uint8_t>& data, std::uint32_t base);
  void Erase(std::uint32_t base);
  // Up to `limit` reads of the command word, back to back: the number of the read that saw
  // kTrapCommandDone, or nullopt. `seen` gets every word read.
  std::optional<std::uint32_t> Poll(std::uint32_t limit,
                                    std::vector<std::uint32_t>* seen = nullptr);

  sim::Board board;
  Cable cable{board};
  LinkPeer peer{cable};
};

}  // namespace sim_test

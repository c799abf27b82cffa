// The CPU's debug link inside the JTAG data register, and the target memory commands on it.
//
// In Shift-DR with the debug-link instruction every TMS=0 clock carries one bit each way.
// Bytes travel as OS-Link packets: data 1, 1, d0..d7, 0; acknowledge 1, 0. Every byte sent is
// acknowledged by the target, every byte received by the host. Nothing here logs; routines
// return a flag or a count and the commands decide what a failure means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "jtag/jtag_tap.h"

// Not `link`, the folder's name: that is the POSIX call that makes a hard link, and a
// namespace of that name would hide it.
namespace debuglink {

constexpr std::int32_t kDefaultReceiveWaitLimit = 2024;  // clocks for a byte's start pattern
constexpr std::int32_t kAckWaitLimit = 64;               // clocks for a late acknowledge
// A start wait ends in any case after this many clocks, even while acknowledges keep
// arriving, so a babbling target cannot hang the program.
constexpr std::int32_t kStartWaitBoundFactor = 64;
constexpr int kPeekDrainCalls = 1024;  // stray bytes tolerated before a read: 1023
constexpr int kPokeDrainCalls = 1023;  // stray bytes tolerated before a write: 1022
// Times the checked link sends a write of memory only the host writes again after one whose
// acknowledges did not all come, before it counts as failed: such a write is harmless twice,
// and an acknowledge that a TDO error hid says nothing about the next write.
constexpr int kRewrites = 3;
// The start wait of the drain after a clean command. Bytes are left queued only by an entry
// into the debug register or behind an acknowledge one side still owes; after a clean command
// neither owes one, and a queued byte starts at the target's next bit time. 64 clocks is what
// a sent byte is given for its acknowledge: a target slower than that to put a ready packet on
// the wire would fail every send already. A byte that waits out a reply delay comes only after
// an entry or an unclean command, and those keep the full drain.
constexpr std::int32_t kShortDrainWait = kAckWaitLimit;

// How the link clocks and how the memory commands drain. The program chooses it before a
// command and keeps it for the whole command.
enum class LinkMode : std::uint8_t {
  // Every drain ends on a full start wait, every clock writes its own setup byte when its
  // lines change, every sent byte opens with an idle bit: the reference link, access for access.
  kExact,
  // After a clean command on the same entry into the debug register, the drain waits
  // kShortDrainWait clocks; a byte seen there makes it the full drain. Each clock's falling
  // edge already sets the next clock's lines (JtagClockThen), and sent bytes follow each other
  // with no idle bit between them. The command line's default, whose reads also repeat blocks
  // (PeekBlockAgain).
  kChecked,
};

constexpr std::uint8_t kCmdBlockRead = 0x01;   // request byte of a block read
constexpr std::uint8_t kCountMask = 0xFC;      // write count and reply length: multiples of 4
constexpr int kMaxBlock = 256;                 // largest reply; length byte 0..3 means 256
constexpr std::uint8_t kMaxPokeLength = 252;   // largest block write
constexpr std::size_t kPeekWordScratch = 257;  // PeekWord's scratch block

class DebugLink {
 public:
  explicit DebugLink(jtag::JtagTap& tap) : tap_(tap) {}

  std::int32_t ReceiveWaitLimit = kDefaultReceiveWaitLimit;
  LinkMode Mode = LinkMode::kExact;

  // --- Byte transport. Precondition: DebugDrReady (not checked). Each routine clocks as Mode
  // says, read once when it starts. ---

  // Clocks until 0,1,1 is received (the next bit is data bit 0). Every acknowledge pattern
  // restarts the count; the whole wait is bounded at 64 x limit clocks. limit <= 0: no clock.
  bool WaitStartPattern(std::int32_t limit);
  // Clocks, at most `limit`, until the 0,1,0 of an acknowledge is received.
  bool WaitAckPattern(std::int32_t limit);
  // Receives one data packet, acknowledging it on data bit 4. False and 0 when none came.
  bool LinkReceiveByte(std::uint8_t& byte);
  // Sends one data packet. True when the target acknowledged it. kExact: an idle bit, the
  // packet and one clock more after a late acknowledge (12 clocks, up to 76). kChecked: the
  // packet alone, its stop bit the late wait's first clock (11 clocks, up to 74); the last
  // clock's falling edge raises TDI for the first 1 of another byte.
  bool LinkSendByte(std::uint8_t byte);
  // Sends all four bytes, least significant first; true only when all four were acknowledged.
  bool LinkSendWord(std::uint32_t word);

  // --- Memory commands. Each enters the debug data register and drains stray bytes first. ---

  // Reads one block from `address` into buffer (room for 256 bytes). Returns the block length
  // (4..256, a multiple of 4) when all of it arrived, else 0; the buffer may then hold its
  // beginning.
  std::int32_t PeekBlock(std::uint32_t address, std::uint8_t* buffer);
  // A block read again after one that failed or gave other bytes: the bare acknowledge packet
  // (TDI 0, 1, 0), which releases a target still waiting for the acknowledge of a byte whose
  // start bit a TDO error hid from us, then PeekBlock with the full drain. A target owed
  // nothing ignores the acknowledge. Returns what PeekBlock returns.
  std::int32_t PeekBlockAgain(std::uint32_t address, std::uint8_t* buffer);
  // Reads the word at address (the first four bytes of a block read). False and 0 on failure.
  bool PeekWord(std::uint32_t address, std::uint32_t& word);
  // PeekWord with PeekBlockAgain: a word read again after one that failed or gave another word.
  bool PeekWordAgain(std::uint32_t address, std::uint32_t& word);
  // Writes len (1..252) bytes to address. Returns len when all was acknowledged, else 0; a
  // len outside 1..252 gives 0 with nothing sent.
  // A len that is not a multiple of 4 is padded with zero bytes up to one, and the count
  // byte covers them, so the target never reads a data byte as the start of a command.
  // kExact stops at the first data byte not acknowledged, and sends none after a count or
  // address not acknowledged. kChecked sends every byte whatever the acknowledges: a TDO
  // error that hid one leaves a target that took the byte, and that target must see the
  // whole command, or it would take the next command's bytes for the rest of this one.
  std::uint8_t PokeBlock(std::uint32_t address, const std::uint8_t* data, std::uint8_t len);
  // Writes one word. True when the count, address and value were all acknowledged.
  bool PokeWord(std::uint32_t address, std::uint32_t value);
  // True once the link has shown a sign of a noisy cable: a memory command that did not end
  // cleanly, a byte that a short drain found, or a caller's NoteNoise (two reads of the same
  // memory that differ). It stays true for the life of the link: a cable that flipped one bit
  // flips others, and the checked reads then want more witnesses.
  bool NoiseSeen() const { return noise_seen_; }
  void NoteNoise() { noise_seen_ = true; }
  // The drain of the last memory command found a byte: the command before it left part of its
  // reply on the link, so it did not end where the host thought.
  bool LastDrainFoundByte() const { return drain_found_byte_; }
  // A write again after one whose acknowledges did not all come: the bare acknowledge, as
  // before a read again, then the write with the full drain. Return what PokeBlock and
  // PokeWord return.
  std::uint8_t PokeBlockAgain(std::uint32_t address, const std::uint8_t* data, std::uint8_t len);
  bool PokeWordAgain(std::uint32_t address, std::uint32_t value);
  // A word of memory that only the host writes at the time (no program on the target reads
  // or writes it meanwhile), so that writing it twice is harmless. kChecked: a write whose
  // acknowledges did not all come is sent again (PokeWordAgain) up to kRewrites times. kExact:
  // PokeWord, once. True when a write was acknowledged in full.
  bool PokeWordRepeatable(std::uint32_t address, std::uint32_t value);
  // Writes `length` bytes from `address` up as consecutive block writes of at most 252 bytes,
  // each starting where the acknowledged ones before it ended, and stops at the first that
  // fails. Only for memory that only the host writes, as PokeWordRepeatable: kChecked sends
  // a block that failed again (PokeBlockAgain) up to kRewrites times before it counts as
  // failed. `go_on`, when given, is asked before each block; false ends the write there.
  // Returns the bytes acknowledged: `length` when all were.
  std::uint32_t PokeBytes(std::uint32_t address, const std::uint8_t* data, std::uint32_t length,
                          const std::function<bool()>& go_on = {});
  // The last memory command ended cleanly: its drain found nothing, every byte it sent was
  // acknowledged and, for a read, the whole reply arrived. False before the first.
  bool LastCommandClean() const { return last_clean_; }

 private:
  // PeekWord, or with `again` PeekWordAgain.
  bool ReadWord(std::uint32_t address, bool again, std::uint32_t& word);
  // Receives one byte whose start pattern comes within `limit` clocks (see LinkReceiveByte).
  bool ReceiveByteWithin(std::int32_t limit, std::uint8_t& byte);
  // Receives and discards bytes until a receive times out; false when `calls` receives all
  // brought a byte (one more receive is then made and its result ignored). The first receive
  // waits kShortDrainWait clocks in kChecked mode after a clean command on the same entry;
  // every other one, ReceiveWaitLimit. Marks the command unclean until EndCommand.
  bool Drain(int calls);
  // The end of a memory command that got past its drain: clean when `all_through` and the
  // drain found no byte.
  void EndCommand(bool all_through) {
    last_clean_ = all_through && !drain_found_byte_;
    noise_seen_ = noise_seen_ || !all_through;
  }
  // The idle bit and acknowledge packet that open both writes and every block read again:
  // TDI 0, 1, 0, not sampled.
  void SendBareAcknowledge();

  jtag::JtagTap& tap_;
  bool last_clean_ = false;  // see LastCommandClean
  bool drain_found_byte_ = false;
  bool noise_seen_ = false;
  std::uint64_t entries_seen_ = 0;  // the TAP's DebugDrEntries at the last drain
};

}  // namespace debuglink

// The CPU's debug link inside the JTAG data register, and the target memory commands on it.
//
// In Shift-DR with the debug-link instruction every TMS=0 clock carries one bit each way.
// Bytes travel as OS-Link packets: data 1, 1, d0..d7, 0; acknowledge 1, 0. Every byte sent is
// acknowledged by the target, every byte received by the host. Nothing here logs; routines
// return a flag or a count and the commands decide what a failure means.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jtag/jtag_tap.h"

namespace debuglink {

constexpr std::int32_t kDefaultReceiveWaitLimit = 2024;  // clocks for a byte's start pattern
constexpr std::int32_t kAckWaitLimit = 64;               // clocks for a late acknowledge
// A start wait ends in any case after this many clocks, even while acknowledges keep
// arriving, so a babbling target cannot hang the program.
constexpr std::int32_t kStartWaitBoundFactor = 64;
constexpr int kPeekDrainCalls = 1024;  // stray bytes tolerated before a read: 1023
constexpr int kPokeDrainCalls = 1023;  // stray bytes tolerated before a write: 1022

constexpr std::uint8_t kCmdBlockRead = 0x01;   // request byte of a block read
constexpr std::uint8_t kCountMask = 0xFC;      // write count and reply length: multiples of 4
constexpr int kMaxBlock = 256;                 // largest reply; length byte 0..3 means 256
constexpr std::uint8_t kMaxPokeLength = 252;   // largest block write
constexpr std::size_t kPeekWordScratch = 257;  // PeekWord's scratch block

class DebugLink {
 public:
  explicit DebugLink(jtag::JtagTap& tap) : tap_(tap) {}

  std::int32_t ReceiveWaitLimit = kDefaultReceiveWaitLimit;

  // --- Byte transport. Precondition: DebugDrReady (not checked). ---

  // Clocks until 0,1,1 is received (the next bit is data bit 0). Every acknowledge pattern
  // restarts the count; the whole wait is bounded at 64 x limit clocks. limit <= 0: no clock.
  bool WaitStartPattern(std::int32_t limit);
  // Clocks, at most `limit`, until the 0,1,0 of an acknowledge is received.
  bool WaitAckPattern(std::int32_t limit);
  // Receives one data packet, acknowledging it on data bit 4. False and 0 when none came.
  bool LinkReceiveByte(std::uint8_t& byte);
  // Sends one data packet. True when the target acknowledged it (12 clocks, up to 76).
  bool LinkSendByte(std::uint8_t byte);
  // Sends all four bytes, least significant first; true only when all four were acknowledged.
  bool LinkSendWord(std::uint32_t word);

  // --- Memory commands. Each enters the debug data register and drains stray bytes first. ---

  // Reads one block from `address` into buffer (room for 256 bytes). Returns the block length
  // (4..256, a multiple of 4) when all of it arrived, else 0; the buffer may then hold its
  // beginning.
  std::int32_t PeekBlock(std::uint32_t address, std::uint8_t* buffer);
  // Reads the word at address (the first four bytes of a block read). False and 0 on failure.
  bool PeekWord(std::uint32_t address, std::uint32_t& word);
  // Writes len (1..252) bytes to address. Returns len when all was acknowledged, else 0; a
  // len outside 1..252 gives 0 with nothing sent.
  // A len that is not a multiple of 4 is padded with zero bytes up to one, and the count
  // byte covers them, so the target never reads a data byte as the start of a command.
  std::uint8_t PokeBlock(std::uint32_t address, const std::uint8_t* data, std::uint8_t len);
  // Writes one word. True when the count, address and value were all acknowledged.
  bool PokeWord(std::uint32_t address, std::uint32_t value);

 private:
  // Receives and discards bytes until a receive times out; false when `calls` receives all
  // brought a byte (one more receive is then made and its result ignored).
  bool Drain(int calls);
  // The idle bit and acknowledge packet that open both writes: TDI 0, 1, 0, not sampled.
  void SendWriteOpening();

  jtag::JtagTap& tap_;
};

}  // namespace debuglink

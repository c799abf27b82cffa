// The CPU's debug link at bit level, as it runs inside the JTAG data register. Each shift
// clock (a rising edge in Shift-DR) is one bit time: the receiver takes TDI, and the bit the
// transmitter had on TDO counts as gone; the transmitter's next bit goes to TDO at the next
// falling edge in Shift-DR. Clocks outside Shift-DR move neither side, so the first falling
// edge after entering Shift-DR shows the bit still due. Both directions idle at 0. Packets follow
// the OS-Link format:
//   data         1, 1, d0..d7 (LSB first), 0
//   acknowledge  1, 0
// Every data byte received is acknowledged (unless a fault drops it); a data byte sent waits
// for the host's acknowledge before the next one goes. Acknowledges nobody waits for are
// ignored. A data packet whose stop bit is not 0 is still taken, and recorded as a framing
// error.
#pragma once

#include <cstdint>

#include "sim/debug_protocol.h"

namespace sim {

// How many clocks after the clock that carried a data packet's first 1 the host's sample sees
// the acknowledge's leading 1. The host samples TDO before each rising edge, so 2 is the
// sample of the packet's first data bit.
constexpr int kMinAckDelay = 2;
// Default: the leading 1 arrives on data bit 1, inside the host's eight data clocks.
constexpr int kEarlyAckDelay = 3;
// A slow CPU: the acknowledge follows the stop bit (the host's stop clock is delay 10), so
// the host has to wait for the whole 0, 1, 0.
constexpr int kLateAckDelay = 12;

// The bytes a confused link holds after the instruction is loaded; any value works, since the
// host throws them away.
constexpr std::uint8_t kStrayByte = 0xA5;

class OsLink {
 public:
  explicit OsLink(DebugProtocol& protocol) : protocol_(protocol) {}

  // A rising edge of TCK in Shift-DR with the debug-link instruction.
  void ReceiveBit(bool tdi);
  // A falling edge of TCK in Shift-DR with the debug-link instruction: the level TDO shows
  // from now on (0 or 1).
  std::uint8_t OutputBit();

  // Settings; take effect from the next packet on.
  void SetAckDelay(int clocks);  // values below kMinAckDelay count as kMinAckDelay
  // Link clocks after a block read's stop bit before its reply may start; default 0.
  void SetReplyDelay(std::uint32_t clocks) { reply_delay_ = clocks; }
  // The data byte with number k, counted from 0 from this call on, is not acknowledged but
  // otherwise processed. One byte only; a later call replaces the earlier setting.
  void DropAckAt(std::uint64_t k);
  // The data byte with number k, counted as DropAckAt counts, is received XORed with `mask`,
  // as TDI errors in its data bits would make it, and acknowledged as ever. One byte only; a
  // later call replaces the earlier setting.
  void MisreceiveAt(std::uint64_t k, std::uint8_t mask);
  // `count` more stray bytes of kStrayByte to send ahead of anything else, now.
  void QueueStrays(std::uint32_t count) { stray_left_ += count; }
  // The acknowledge packet with number k, counted from 0 from this call on, is not taken: the
  // byte it acknowledges still waits. One packet only; a later call replaces the setting.
  void LoseHostAckAt(std::uint64_t k);
  // The host entered the debug register anew (instruction loaded, then Shift-DR). A data
  // packet of which some but not all bits went out is dropped, with the wait for its
  // acknowledge, and no longer counts as sent: the host cannot frame its rest. A packet not
  // begun yet, or fully out and waiting for its acknowledge, stays. The transmitter then holds
  // `strays` bytes of kStrayByte to send ahead of anything else; stray bytes left from before
  // are dropped, not added to.
  void Reenter(std::uint32_t strays);
  // On: from the end of the packet now on TDO, the transmitter sends nothing but acknowledge
  // packets, 1, 0, 1, 0, ... until switched off. The receiver keeps working.
  void SetEndlessAcks(bool on) { endless_acks_ = on; }

  std::uint64_t BytesReceived() const { return bytes_received_; }
  std::uint64_t BytesSent() const { return bytes_sent_; }
  std::uint64_t AcksSent() const { return acks_sent_; }

  // Power-on state: nothing received, owed, queued or waited for. Settings stay.
  void Reset();

 private:
  enum class RxPhase : std::uint8_t { kIdle, kFirstOne, kData, kStop };

  void StartDataPacket();
  // The transmitter's next bit: the current packet's, else a new packet's, else idle 0.
  std::uint8_t NextBit();
  // Puts the next packet on the transmitter, or returns false to send an idle bit.
  bool LoadNextPacket();
  // A data packet some but not all of whose bits a shift clock has taken.
  bool DataPacketHalfSent() const;

  DebugProtocol& protocol_;

  // Settings.
  int ack_delay_ = kEarlyAckDelay;
  std::uint32_t reply_delay_ = 0;
  bool drop_armed_ = false;
  std::uint64_t drop_index_ = 0;
  bool endless_acks_ = false;
  bool lose_armed_ = false;
  std::uint64_t lose_index_ = 0;
  bool misreceive_armed_ = false;
  std::uint64_t misreceive_index_ = 0;
  std::uint8_t misreceive_mask_ = 0;
  std::uint8_t rx_mask_ = 0;  // for the byte being received

  // Receiver.
  std::uint64_t link_clock_ = 0;  // rising edges seen by the link
  RxPhase rx_phase_ = RxPhase::kIdle;
  std::uint64_t packet_start_ = 0;  // link clock of the current packet's first 1
  int rx_bit_ = 0;
  std::uint8_t rx_byte_ = 0;
  std::uint64_t packets_started_ = 0;
  std::uint64_t acks_received_ = 0;

  // Transmitter.
  std::uint8_t tx_line_ = 0;   // the bit on TDO
  bool tx_bit_taken_ = false;  // a shift clock took tx_line_ since it went out
  std::uint32_t tx_bits_ = 0;  // the current packet's bits still to go, next in bit 0
  int tx_left_ = 0;
  bool tx_is_data_ = false;  // the current packet is a data packet, not an acknowledge
  std::uint32_t acks_owed_ = 0;
  std::uint64_t ack_due_ = 0;  // link clock on whose falling edge the oldest owed ack may go
  bool idle_after_ack_ = false;
  bool awaiting_ack_ = false;    // a data byte went out and the host has not acknowledged it
  std::uint64_t reply_due_ = 0;  // link clock from whose falling edge a reply may start
  std::uint32_t stray_left_ = 0;

  std::uint64_t bytes_received_ = 0;
  std::uint64_t bytes_sent_ = 0;
  std::uint64_t acks_sent_ = 0;
};

}  // namespace sim

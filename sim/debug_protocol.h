// The CPU's debug-link command decoder: turns the byte stream the link received into memory
// reads and writes, and hands the link the bytes of a read's reply.
//
// Commands, each starting with its first byte:
//   1                      block read: 4 address bytes (LSB first); reply: length byte, data
//   b with low bits 00     block write of (b & 0xFC) bytes: 4 address bytes, then the data
//   anything else          recorded as a violation and otherwise ignored
#pragma once

#include <cstdint>
#include <vector>

#include "sim/records.h"
#include "sim/target_memory.h"

namespace sim {

// Block length of a read's reply, and so the length byte the CPU announces.
enum class ReplyBlock : std::uint16_t {
  k256 = 256,  // length byte 0
  k252 = 252,  // length byte 0xFC
  k64 = 64,    // length byte 0x40
  k4 = 4,      // length byte 0x04
};

// What runs on the CPU beside the link: the start watch, and the CPU itself, which must have
// caught up with the board's time before the link touches memory.
class BlockObserver {
 public:
  // The link is about to store a byte of a block write at `address`, or to read one for a
  // reply: called for every byte, so that a word the host writes byte by byte lands as the
  // CPU would see it land.
  virtual void BeforeLinkAccess(std::uint32_t address, bool store) = 0;
  // A block write of `count` bytes from `address` up has been stored (count 0 included).
  // Once per command.
  virtual void BlockWritten(std::uint32_t address, std::uint32_t count) = 0;

 protected:
  ~BlockObserver() = default;
};

class DebugProtocol {
 public:
  DebugProtocol(TargetMemory& memory, ViolationLog& violations, BlockObserver& observer)
      : memory_(memory), violations_(violations), observer_(observer) {}

  // One data byte the link received.
  void ReceiveByte(std::uint8_t byte);

  // Block-read replies begun since the board was made.
  std::uint64_t RepliesBegun() const { return replies_; }
  // True while a reply has bytes left to send.
  bool HasReplyByte() const { return reply_phase_ != ReplyPhase::kNone; }
  // The next reply byte; only when HasReplyByte. Data bytes are read from memory as they go.
  std::uint8_t TakeReplyByte();

  void SetReplyBlock(ReplyBlock block) { reply_block_ = block; }
  // Every later reply stops after `data_bytes` data bytes (the length byte still goes out).
  void CutReplyAfter(std::uint32_t data_bytes);
  void ClearReplyCutOff() { cut_off_ = false; }
  // In the k-th reply from now on, counted from 0, data byte `byte` goes out XORed with
  // `mask`. Each setting applies once.
  void CorruptReplyByte(std::uint64_t k, std::uint32_t byte, std::uint8_t mask);

  const std::vector<DecodedCommand>& Commands() const { return commands_; }
  // The first four data bytes of the latest reply, least significant first, as far as they
  // went out (what the host read, faults included); 0 before any.
  std::uint32_t LastReplyWord() const { return last_reply_word_; }
  // For what the link itself finds wrong below the commands, such as a bad stop bit.
  void RecordViolation(const Violation& violation) { violations_.Record(violation); }
  void ClearRecords() { commands_.clear(); }

  // Forgets a half-received command and any reply not yet sent.
  void Reset();

 private:
  enum class Phase : std::uint8_t { kCommand, kAddress, kWriteData };
  enum class ReplyPhase : std::uint8_t { kNone, kLength, kData };

  void CommandByte(std::uint8_t byte);
  void AddressComplete();
  void WriteDataByte(std::uint8_t byte);

  TargetMemory& memory_;
  ViolationLog& violations_;
  BlockObserver& observer_;
  ReplyBlock reply_block_ = ReplyBlock::k256;
  bool cut_off_ = false;
  std::uint32_t cut_off_after_ = 0;

  Phase phase_ = Phase::kCommand;
  CommandKind kind_ = CommandKind::kBlockRead;
  std::uint32_t count_ = 0;    // block write byte count
  std::uint32_t address_ = 0;  // a block write's next byte goes here
  std::uint32_t write_start_ = 0;
  int address_bytes_ = 0;
  std::uint32_t write_left_ = 0;
  bool flash_write_recorded_ = false;

  struct Corruption {
    std::uint64_t reply;
    std::uint32_t byte;
    std::uint8_t mask;
  };
  std::vector<Corruption> corruptions_;
  std::uint64_t replies_ = 0;     // replies begun
  std::uint32_t reply_byte_ = 0;  // data bytes of the current reply sent so far
  std::uint32_t last_reply_word_ = 0;

  ReplyPhase reply_phase_ = ReplyPhase::kNone;
  std::uint8_t reply_length_byte_ = 0;
  std::uint32_t reply_address_ = 0;
  std::uint32_t reply_left_ = 0;

  std::vector<DecodedCommand> commands_;
};

}  // namespace sim

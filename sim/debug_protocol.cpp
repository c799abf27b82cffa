/*
 * Decodes the link's byte stream with two separate state machines: received bytes step through
 * command, address and write data, while a completed read request arms a reply that is drawn out
 * byte by byte. Memory is touched one byte at a time, after the observer has been told, so the
 * CPU's progress and the link's accesses interleave in board-time order.
 */
#include "sim/debug_protocol.h"

#include <algorithm>

namespace sim {

namespace {

constexpr std::uint8_t kCommandRead = 0x01;
constexpr std::uint8_t kWriteTagMask = 0x03;  // a write's command byte has these bits clear
constexpr std::uint8_t kCountMask = 0xFC;     // the byte count of a write, a multiple of 4
constexpr int kAddressBytes = 4;
constexpr int kBitsPerByte = 8;

}  // namespace

void DebugProtocol::ReceiveByte(std::uint8_t byte) {
  switch (phase_) {
    case Phase::kCommand:
      CommandByte(byte);
      break;
    case Phase::kAddress:
      address_ |= std::uint32_t{byte} << (address_bytes_ * kBitsPerByte);
      if (++address_bytes_ == kAddressBytes) AddressComplete();
      break;
    case Phase::kWriteData:
      WriteDataByte(byte);
      break;
  }
}

void DebugProtocol::CommandByte(std::uint8_t byte) {
  if (byte == kCommandRead) {
    kind_ = CommandKind::kBlockRead;
  } else if ((byte & kWriteTagMask) == 0) {
    kind_ = CommandKind::kBlockWrite;
    count_ = byte & kCountMask;
  } else {
    violations_.Record({ViolationKind::kUnknownCommand, byte});
    // The phase stays at kCommand, so the next byte is decoded as a new command.
    return;
  }
  phase_ = Phase::kAddress;
  // Must start from zero, because ReceiveByte ORs the address bytes in.
  address_ = 0;
  address_bytes_ = 0;
}

void DebugProtocol::AddressComplete() {
  phase_ = Phase::kCommand;
  if (kind_ == CommandKind::kBlockRead) {
    const auto block = static_cast<std::uint32_t>(reply_block_);
    commands_.push_back({CommandKind::kBlockRead, address_, block});
    // A newer request replaces a reply that has not gone out yet.
    reply_phase_ = ReplyPhase::kLength;
    // The mask turns 256 into 0 and leaves 252 as 0xFC. A cut-off shortens only reply_left_, so
    // the full block is still announced.
    reply_length_byte_ = static_cast<std::uint8_t>(block & kCountMask);
    reply_address_ = address_;
    reply_left_ = cut_off_ ? std::min(block, cut_off_after_) : block;
    ++replies_;
    reply_byte_ = 0;
    return;
  }
  commands_.push_back({CommandKind::kBlockWrite, address_, count_});
  write_start_ = address_;
  write_left_ = count_;
  flash_write_recorded_ = false;
  if (write_left_ > 0) {
    phase_ = Phase::kWriteData;
  } else {
    // A write of no bytes ends here; WriteDataByte would wrap write_left_ below zero.
    observer_.BlockWritten(write_start_, 0);
  }
}

void DebugProtocol::WriteDataByte(std::uint8_t byte) {
  observer_.BeforeLinkAccess(address_, true);
  // Refused bytes still count down, keeping the stream in step; only the first one in a command is
  // recorded.
  if (memory_.WriteByte(address_, byte) == WriteOutcome::kRefused && !flash_write_recorded_) {
    violations_.Record({ViolationKind::kFlashWrite, address_});
    flash_write_recorded_ = true;
  }
  ++address_;
  if (--write_left_ == 0) {
    phase_ = Phase::kCommand;
    observer_.BlockWritten(write_start_, count_);
  }
}

std::uint8_t DebugProtocol::TakeReplyByte() {
  if (reply_phase_ == ReplyPhase::kLength) {
    reply_phase_ = reply_left_ > 0 ? ReplyPhase::kData : ReplyPhase::kNone;
    return reply_length_byte_;
  }
  observer_.BeforeLinkAccess(reply_address_, false);
  std::uint8_t byte = memory_.ReadByte(reply_address_++);
  if (!corruptions_.empty()) {
    // AddressComplete has already counted this reply, so its index is one less than replies_.
    const std::uint64_t reply = replies_ - 1;
    const auto hit = std::find_if(corruptions_.begin(), corruptions_.end(), [&](const auto& c) {
      return c.reply == reply && c.byte == reply_byte_;
    });
    if (hit != corruptions_.end()) {
      byte ^= hit->mask;
      corruptions_.erase(hit);
    }
  }
  if (reply_byte_ < kAddressBytes) {
    const int shift = static_cast<int>(reply_byte_) * kBitsPerByte;
    // Byte 0 drops the previous reply's word; after 0x78, 0x56 the word is 0x5678.
    last_reply_word_ = (reply_byte_ == 0 ? 0 : last_reply_word_) | std::uint32_t{byte} << shift;
  }
  ++reply_byte_;
  if (--reply_left_ == 0) reply_phase_ = ReplyPhase::kNone;
  return byte;
}

void DebugProtocol::CorruptReplyByte(std::uint64_t k, std::uint32_t byte, std::uint8_t mask) {
  // With k = 0 this is the next reply to begin, not one already under way.
  corruptions_.push_back({replies_ + k, byte, mask});
}

void DebugProtocol::CutReplyAfter(std::uint32_t data_bytes) {
  cut_off_ = true;
  cut_off_after_ = data_bytes;
}

// Settings, pending corruptions, the reply count and records survive.
void DebugProtocol::Reset() {
  phase_ = Phase::kCommand;
  reply_phase_ = ReplyPhase::kNone;
  write_left_ = 0;
  address_bytes_ = 0;
}

}  // namespace sim

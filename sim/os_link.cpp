#include "sim/os_link.h"

namespace sim {

namespace {

constexpr int kDataBits = 8;
// Packets as shifted out, first bit in bit 0.
constexpr std::uint32_t kAckPacket = 0b01;  // 1, 0
constexpr int kAckPacketBits = 2;
constexpr std::uint32_t kDataPacketStart = 0b11;  // 1, 1; then d0..d7 and the stop bit 0
constexpr int kDataPacketStartBits = 2;
constexpr int kDataPacketBits = kDataPacketStartBits + kDataBits + 1;

}  // namespace

void OsLink::ReceiveBit(bool tdi) {
  ++link_clock_;
  tx_bit_taken_ = true;
  switch (rx_phase_) {
    case RxPhase::kIdle:
      if (tdi) {
        rx_phase_ = RxPhase::kFirstOne;
        packet_start_ = link_clock_;
      }
      break;
    case RxPhase::kFirstOne:
      if (tdi) {
        StartDataPacket();
      } else {
        // The host's acknowledge: the byte on the wire may be followed by the next one.
        rx_phase_ = RxPhase::kIdle;
        if (lose_armed_ && acks_received_ == lose_index_) {
          lose_armed_ = false;
        } else {
          awaiting_ack_ = false;
        }
        ++acks_received_;
      }
      break;
    case RxPhase::kData:
      rx_byte_ |= static_cast<std::uint8_t>(tdi ? 1u << rx_bit_ : 0u);
      if (++rx_bit_ == kDataBits) rx_phase_ = RxPhase::kStop;
      break;
    case RxPhase::kStop: {
      // The byte counts once its stop bit is in; only then may a reply start, so that its
      // first 1 never falls on the host's unsampled closing clock.
      rx_phase_ = RxPhase::kIdle;
      ++bytes_received_;
      rx_byte_ ^= rx_mask_;
      // The link takes the byte anyway, but a 1 here means the host framed it wrongly.
      if (tdi) protocol_.RecordViolation({ViolationKind::kFramingError, rx_byte_});
      const std::uint64_t replies = protocol_.RepliesBegun();
      protocol_.ReceiveByte(rx_byte_);
      if (protocol_.RepliesBegun() != replies) reply_due_ = link_clock_ + reply_delay_;
      break;
    }
  }
}

void OsLink::StartDataPacket() {
  rx_phase_ = RxPhase::kData;
  rx_bit_ = 0;
  rx_byte_ = 0;
  rx_mask_ = 0;
  if (misreceive_armed_ && packets_started_ == misreceive_index_) {
    misreceive_armed_ = false;
    rx_mask_ = misreceive_mask_;
  }
  const bool dropped = drop_armed_ && packets_started_ == drop_index_;
  ++packets_started_;
  if (dropped) {
    drop_armed_ = false;
    return;
  }
  // The link knows it is a data packet only now, on the second 1, and acknowledges early:
  // there is buffer room for the byte before it has fully arrived.
  if (acks_owed_++ == 0) ack_due_ = packet_start_ + static_cast<std::uint64_t>(ack_delay_ - 1);
}

std::uint8_t OsLink::OutputBit() {
  if (tx_bit_taken_) {
    tx_bit_taken_ = false;
    tx_line_ = NextBit();
  }
  return tx_line_;
}

std::uint8_t OsLink::NextBit() {
  if (tx_left_ == 0 && !LoadNextPacket()) return 0;
  const auto bit = static_cast<std::uint8_t>(tx_bits_ & 1u);
  tx_bits_ >>= 1;
  --tx_left_;
  return bit;
}

bool OsLink::LoadNextPacket() {
  if (endless_acks_) {
    if (acks_owed_ > 0) --acks_owed_;  // the stream carries the acknowledges owed as well
    tx_bits_ = kAckPacket;
    tx_left_ = kAckPacketBits;
    tx_is_data_ = false;
    ++acks_sent_;
    return true;
  }
  if (acks_owed_ > 0 && link_clock_ >= ack_due_) {
    --acks_owed_;
    if (acks_owed_ > 0) ack_due_ = link_clock_;  // late already: the next goes right after
    tx_bits_ = kAckPacket;
    tx_left_ = kAckPacketBits;
    tx_is_data_ = false;
    ++acks_sent_;
    idle_after_ack_ = true;
    return true;
  }
  // One idle bit between an acknowledge and a data packet: the host's send ends with an
  // unsampled clock after it has seen the acknowledge, and a 1 there would be lost.
  if (idle_after_ack_) {
    idle_after_ack_ = false;
    return false;
  }
  // A data packet waits until every acknowledge owed has gone out (the host looks for its
  // acknowledge before it listens for data) and until the host took the previous byte.
  if (acks_owed_ > 0 || awaiting_ack_) return false;
  std::uint8_t byte;
  if (stray_left_ > 0) {
    --stray_left_;
    byte = kStrayByte;
  } else if (protocol_.HasReplyByte() && link_clock_ >= reply_due_) {
    byte = protocol_.TakeReplyByte();
  } else {
    return false;
  }
  tx_bits_ = kDataPacketStart | (std::uint32_t{byte} << kDataPacketStartBits);
  tx_left_ = kDataPacketBits;
  tx_is_data_ = true;
  awaiting_ack_ = true;
  ++bytes_sent_;
  return true;
}

bool OsLink::DataPacketHalfSent() const {
  if (!tx_is_data_ || tx_left_ == 0) return false;  // at most the stop bit, an idle 0, left
  // Loading put the first bit on TDO; it is gone only once a shift clock took it.
  const bool none_taken = tx_left_ == kDataPacketBits - 1 && !tx_bit_taken_;
  return !none_taken;
}

void OsLink::Reenter(std::uint32_t strays) {
  // The clock that leaves Shift-DR takes a bit like any shift clock, so a host that enters
  // and leaves at once cuts the packet it found there; what is left of it would misframe.
  if (DataPacketHalfSent()) {
    tx_bits_ = 0;
    tx_left_ = 0;
    tx_line_ = 0;
    tx_is_data_ = false;
    awaiting_ack_ = false;
    --bytes_sent_;
  }
  stray_left_ = strays;
}

void OsLink::SetAckDelay(int clocks) {
  ack_delay_ = clocks < kMinAckDelay ? kMinAckDelay : clocks;
}

void OsLink::DropAckAt(std::uint64_t k) {
  drop_armed_ = true;
  drop_index_ = packets_started_ + k;
}

void OsLink::MisreceiveAt(std::uint64_t k, std::uint8_t mask) {
  misreceive_armed_ = true;
  misreceive_index_ = packets_started_ + k;
  misreceive_mask_ = mask;
}

void OsLink::LoseHostAckAt(std::uint64_t k) {
  lose_armed_ = true;
  lose_index_ = acks_received_ + k;
}

void OsLink::Reset() {
  rx_phase_ = RxPhase::kIdle;
  tx_line_ = 0;
  tx_bit_taken_ = false;
  tx_bits_ = 0;
  tx_left_ = 0;
  tx_is_data_ = false;
  acks_owed_ = 0;
  idle_after_ack_ = false;
  awaiting_ack_ = false;
  reply_due_ = 0;
  stray_left_ = 0;
}

}  // namespace sim

/*
 * Plays the far end of the serial link one clock at a time. Each clock picks a TDI bit, stores the
 * TDO sample and feeds it to a parser that appends finished packets to a list. Sending and
 * receiving are loops over that step: they queue bits, keep clocking and look at the packet list.
 * The parser's state after one clock decides whether the next carries an acknowledge. Time is the
 * index into the sample list, so packet starts and queued bits can be compared directly.
 */
#include "tests/sim/link_peer.h"

namespace sim_test {

namespace {
constexpr int kHostAckBit = 4;  // data bit on whose clock TDI carries the acknowledge's 1
constexpr int kDataBits = 8;
constexpr std::uint8_t kReadCommand = 0x01;
constexpr std::uint8_t kCountMask = 0xFC;  // a write's count byte: a multiple of 4
}  // namespace

// rx_bit_ counts the data bits already taken, so 4 means that this clock samples d4. An
// acknowledge goes before the queue, whose bits then wait two clocks and are not dropped.
void LinkPeer::Clock() {
  int tdi = 0;
  const bool acking =
      auto_ack && rx_ == Rx::kData && (rx_bit_ == kHostAckBit || rx_bit_ == kHostAckBit + 1);
  if (acking) {
    tdi = rx_bit_ == kHostAckBit ? 1 : 0;
  } else if (!queue_.empty()) {
    tdi = queue_.front();
    queue_.pop_front();
  }
  const int sample = cable_.Clock(false, tdi != 0) ? 1 : 0;
  // The sample must be stored before parsing, because Parse takes its clock number from the size
  // of the list.
  tdo.push_back(sample);
  Parse(sample);
}

// The bit after the leading 1 decides the kind: 1, 1 opens a data packet, and 1, 0 is a complete
// acknowledge.
void LinkPeer::Parse(int bit) {
  const std::size_t now = tdo.size() - 1;
  switch (rx_) {
    case Rx::kIdle:
      if (bit) {
        rx_ = Rx::kFirstOne;
        rx_start_ = now;
      }
      break;
    case Rx::kFirstOne:
      if (bit) {
        rx_ = Rx::kData;
        rx_bit_ = 0;
        rx_byte_ = 0;
      } else {
        packets.push_back({Packet::Kind::kAck, 0, rx_start_});
        rx_ = Rx::kIdle;
      }
      break;
    case Rx::kData:
      if (bit) rx_byte_ |= static_cast<std::uint8_t>(1u << rx_bit_);
      if (++rx_bit_ == kDataBits) rx_ = Rx::kStop;
      break;
    case Rx::kStop:
      if (bit) ++framing_errors;
      // A byte with a bad stop bit is counted as an error and still delivered. The packet appears
      // ten clocks after its start.
      packets.push_back({Packet::Kind::kData, rx_byte_, rx_start_});
      rx_ = Rx::kIdle;
      break;
  }
}

void LinkPeer::Run(int clocks) {
  for (int i = 0; i < clocks; ++i) Clock();
}

std::size_t LinkPeer::QueueByte(std::uint8_t byte) {
  // The extra 1 is for the idle 0. At clock 3 with an empty queue, the 0 goes out on clock 3 and
  // the first 1 on clock 4. This holds as long as no automatic acknowledge takes a clock in
  // between.
  const std::size_t first_one = Now() + queue_.size() + 1;
  queue_.push_back(0);
  queue_.push_back(1);
  queue_.push_back(1);
  for (int i = 0; i < kDataBits; ++i) queue_.push_back((byte >> i) & 1);
  queue_.push_back(0);
  return first_one;
}

void LinkPeer::QueueAck() {
  queue_.push_back(0);
  queue_.push_back(1);
  queue_.push_back(0);
}

bool LinkPeer::Send(const std::vector<std::uint8_t>& bytes, int ack_wait) {
  for (std::uint8_t byte : bytes) {
    const std::size_t start = QueueByte(byte);
    while (!queue_.empty()) Clock();
    // Looks before clocking, since an early acknowledge may have arrived while the byte was still
    // going out.
    for (int i = 0; !AckFrom(start); ++i) {
      if (i == ack_wait) return false;
      Clock();
    }
  }
  return true;
}

std::vector<std::uint8_t> LinkPeer::Receive(std::size_t count, int quiet) {
  std::vector<std::uint8_t> bytes;
  // Packets parsed before the call are not returned. Acknowledges do not restart the quiet count,
  // and the result is shorter than count when the link falls silent.
  std::size_t seen = packets.size();
  int idle = 0;
  while (bytes.size() < count && idle < quiet) {
    Clock();
    ++idle;
    for (; seen < packets.size(); ++seen) {
      if (packets[seen].kind != Packet::Kind::kData) continue;
      bytes.push_back(packets[seen].byte);
      idle = 0;
    }
  }
  return bytes;
}

std::vector<std::uint8_t> LinkPeer::ReadBlock(std::uint32_t address, std::size_t reply_bytes) {
  std::vector<std::uint8_t> request{kReadCommand};
  for (std::uint8_t b : WordBytes(address)) request.push_back(b);
  Send(request);
  return Receive(reply_bytes);
}

bool LinkPeer::WriteBlock(std::uint32_t address, const std::vector<std::uint8_t>& data) {
  // Data should be a multiple of 4 and at most 252 bytes: 8 bytes give 0x08, but 256 would give 0,
  // an empty write.
  std::vector<std::uint8_t> request{static_cast<std::uint8_t>(data.size() & kCountMask)};
  for (std::uint8_t b : WordBytes(address)) request.push_back(b);
  request.insert(request.end(), data.begin(), data.end());
  return Send(request);
}

bool LinkPeer::AckFrom(std::size_t from) const {
  // Packets are parsed in the order they start: only the newest can be late enough.
  for (auto p = packets.rbegin(); p != packets.rend() && p->start >= from; ++p)
    if (p->kind == Packet::Kind::kAck) return true;
  return false;
}

std::vector<Packet> LinkPeer::PacketsFrom(std::size_t from, Packet::Kind kind) const {
  std::vector<Packet> out;
  for (const Packet& p : packets)
    if (p.kind == kind && p.start >= from) out.push_back(p);
  return out;
}

std::vector<std::uint8_t> WordBytes(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
          static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

}  // namespace sim_test

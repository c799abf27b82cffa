// Target memory commands: block and word reads and writes over the debug link.
#include <algorithm>
#include <array>

#include "link/debug_link.h"

namespace debuglink {
namespace {

constexpr std::uint8_t kWordCount = 4;  // count byte of a word write
constexpr std::uint8_t kPadByte = 0x00;

}  // namespace

bool DebugLink::Drain(int calls) {
  const std::uint64_t entries = tap_.DebugDrEntries();
  const bool short_wait = Mode == LinkMode::kChecked && last_clean_ && entries == entries_seen_;
  entries_seen_ = entries;
  last_clean_ = false;
  drain_found_byte_ = false;
  // Only a receive that times out proves the target has nothing more queued for us.
  std::uint8_t discarded = 0;
  int call = 0;
  if (short_wait) {
    if (!ReceiveByteWithin(kShortDrainWait, discarded)) return true;
    // Something came that no command accounts for: the rest is the full drain.
    drain_found_byte_ = true;
    noise_seen_ = true;
    ++call;
  }
  for (; call < calls; ++call) {
    if (!LinkReceiveByte(discarded)) return true;
    drain_found_byte_ = true;
  }
  LinkReceiveByte(discarded);
  noise_seen_ = true;
  return false;
}

void DebugLink::SendBareAcknowledge() {
  tap_.JtagClock(false, false, false);
  tap_.JtagClock(false, true, false);
  tap_.JtagClock(false, false, false);
}

std::int32_t DebugLink::PeekBlock(std::uint32_t address, std::uint8_t* buffer) {
  tap_.EnterDebugDR();
  if (!Drain(kPeekDrainCalls)) return 0;

  // Each step runs whatever its predecessor returned.
  const bool command_ack = LinkSendByte(kCmdBlockRead);
  const bool address_ack = LinkSendWord(address);
  std::uint8_t length = 0;
  const bool length_ok = LinkReceiveByte(length);

  std::int32_t n = length & kCountMask;
  if (n == 0) n = kMaxBlock;  // length byte 0..3 announces a full block

  std::int32_t i = 0;
  while (i < n) {
    std::uint8_t byte = 0;
    // The receive comes before the flags are looked at: a failed request still costs one.
    const bool ok = LinkReceiveByte(byte);
    if (!ok || !command_ack || !address_ack || !length_ok) break;
    buffer[i] = byte;
    ++i;
  }
  const bool whole = i == n && command_ack && address_ack && length_ok;
  EndCommand(whole);
  return whole ? n : 0;
}

std::int32_t DebugLink::PeekBlockAgain(std::uint32_t address, std::uint8_t* buffer) {
  tap_.EnterDebugDR();
  SendBareAcknowledge();
  // What the acknowledge releases may come late: the read that follows drains in full.
  last_clean_ = false;
  return PeekBlock(address, buffer);
}

bool DebugLink::PeekWord(std::uint32_t address, std::uint32_t& word) {
  return ReadWord(address, false, word);
}

bool DebugLink::PeekWordAgain(std::uint32_t address, std::uint32_t& word) {
  return ReadWord(address, true, word);
}

bool DebugLink::ReadWord(std::uint32_t address, bool again, std::uint32_t& word) {
  word = 0;
  // The target answers with a whole block; only its first four bytes are the word.
  std::array<std::uint8_t, kPeekWordScratch> scratch{};
  const std::int32_t n =
      again ? PeekBlockAgain(address, scratch.data()) : PeekBlock(address, scratch.data());
  if (n == 0) return false;
  word = static_cast<std::uint32_t>(scratch[0]) | static_cast<std::uint32_t>(scratch[1]) << 8 |
         static_cast<std::uint32_t>(scratch[2]) << 16 |
         static_cast<std::uint32_t>(scratch[3]) << 24;
  return true;
}

std::uint8_t DebugLink::PokeBlock(std::uint32_t address, const std::uint8_t* data,
                                  std::uint8_t len) {
  // Outside 1..252 the padded count would not fit its byte: refuse before any clock.
  if (len == 0 || len > kMaxPokeLength) return 0;
  tap_.EnterDebugDR();
  if (!Drain(kPokeDrainCalls)) return 0;

  SendBareAcknowledge();
  // The count must cover every byte sent, or the target takes the bytes past it for the start
  // of a new command: round up to whole words and pad with zeros.
  const unsigned padded = (static_cast<unsigned>(len) + 3U) & kCountMask;
  const bool count_ack = LinkSendByte(static_cast<std::uint8_t>(padded));
  const bool address_ack = LinkSendWord(address);

  // The checked link keeps the target's command whole whatever we saw of its acknowledges.
  const bool every_byte = Mode == LinkMode::kChecked;
  bool data_ack = true;
  for (unsigned j = 0; j < padded && (every_byte || (data_ack && count_ack && address_ack)); ++j)
    data_ack = LinkSendByte(j < len ? data[j] : kPadByte) && data_ack;
  const bool acknowledged = data_ack && count_ack && address_ack;
  EndCommand(acknowledged);
  return acknowledged ? len : 0;
}

bool DebugLink::PokeWord(std::uint32_t address, std::uint32_t value) {
  tap_.EnterDebugDR();
  if (!Drain(kPokeDrainCalls)) return false;

  SendBareAcknowledge();
  const bool count_ack = LinkSendByte(kWordCount);
  const bool address_ack = LinkSendWord(address);
  const bool value_ack = LinkSendWord(value);
  const bool acknowledged = count_ack && address_ack && value_ack;
  EndCommand(acknowledged);
  return acknowledged;
}

std::uint8_t DebugLink::PokeBlockAgain(std::uint32_t address, const std::uint8_t* data,
                                       std::uint8_t len) {
  tap_.EnterDebugDR();
  SendBareAcknowledge();
  // As before a read again: what the acknowledge releases may come late, so the full drain.
  last_clean_ = false;
  return PokeBlock(address, data, len);
}

bool DebugLink::PokeWordAgain(std::uint32_t address, std::uint32_t value) {
  tap_.EnterDebugDR();
  SendBareAcknowledge();
  last_clean_ = false;
  return PokeWord(address, value);
}

bool DebugLink::PokeWordRepeatable(std::uint32_t address, std::uint32_t value) {
  if (PokeWord(address, value)) return true;
  if (Mode != LinkMode::kChecked) return false;
  for (int again = 0; again < kRewrites; ++again)
    if (PokeWordAgain(address, value)) return true;
  return false;
}

std::uint32_t DebugLink::PokeBytes(std::uint32_t address, const std::uint8_t* data,
                                   std::uint32_t length, const std::function<bool()>& go_on) {
  const int rewrites = Mode == LinkMode::kChecked ? kRewrites : 0;
  std::uint32_t sent = 0;
  std::uint32_t last = 1;
  while (sent < length && last != 0) {
    if (go_on && !go_on()) break;
    const auto block =
        static_cast<std::uint8_t>(std::min<std::uint32_t>(length - sent, kMaxPokeLength));
    last = PokeBlock(address + sent, data + sent, block);
    for (int again = 0; again < rewrites && last == 0; ++again)
      last = PokeBlockAgain(address + sent, data + sent, block);
    sent += last;
  }
  return sent;
}

}  // namespace debuglink

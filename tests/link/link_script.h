// Builds the TDO a scripted target answers with, and decodes what the host sent on TDI.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace link_testing {

// TDO levels, one per sampled clock, in the order the host samples them.
class TdoScript {
 public:
  // `n` zeros: silence, e.g. a receive that times out after n clocks.
  TdoScript& Silence(int n) {
    bits_.append(static_cast<std::size_t>(n), '0');
    return *this;
  }
  // A data packet as the host samples it: the previous packet's stop bit (or idle), 1, 1, then
  // d0..d7.
  TdoScript& Packet(std::uint8_t byte) {
    bits_ += "011";
    for (int i = 0; i < 8; ++i) bits_ += ((byte >> i) & 1) ? '1' : '0';
    return *this;
  }
  // The eight data-clock samples of a send whose acknowledge's 1 arrives on data clock `at`.
  TdoScript& AckOnDataClock(int at) {
    for (int i = 0; i < 8; ++i) bits_ += i == at ? '1' : '0';
    return *this;
  }
  TdoScript& AckedSend() { return AckOnDataClock(0); }
  // A send the target never acknowledges: eight data clocks and the 64-clock wait, all 0.
  TdoScript& UnackedSend() { return Silence(8 + 64); }
  TdoScript& Raw(const std::string& bits) {
    bits_ += bits;
    return *this;
  }
  const std::string& bits() const { return bits_; }

 private:
  std::string bits_;
};

// What the host put on TDI, read as debug-link packets.
struct SentPackets {
  std::vector<std::uint8_t> bytes;
  int acks = 0;  // acknowledge packets 1, 0
};

inline SentPackets DecodeTdi(const std::vector<int>& tdi) {
  SentPackets out;
  std::size_t i = 0;
  while (i + 1 < tdi.size()) {
    if (tdi[i] == 0) {
      ++i;
      continue;
    }
    if (tdi[i + 1] == 0) {  // 1, 0: acknowledge
      ++out.acks;
      i += 2;
      continue;
    }
    std::uint8_t byte = 0;  // 1, 1, d0..d7
    for (int b = 0; b < 8 && i + 2 + b < tdi.size(); ++b)
      if (tdi[i + 2 + b]) byte |= static_cast<std::uint8_t>(1 << b);
    out.bytes.push_back(byte);
    i += 10;
  }
  return out;
}

}  // namespace link_testing

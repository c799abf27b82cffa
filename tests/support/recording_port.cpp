/*
 * Plays a printer port whose replies a test scripts beforehand and whose traffic it examines
 * afterwards. The test and the driver inside `lpt` share one PortRecord. Each read takes the next
 * scripted bit and is logged, and the edge methods later recover line levels from the logged
 * writes.
 */
#include "tests/support/recording_port.h"

namespace testing_support {

std::vector<std::uint8_t> PortRecord::Writes() const {
  std::vector<std::uint8_t> out;
  for (const auto& a : accesses)
    if (a.is_write) out.push_back(a.value);
  return out;
}

int PortRecord::ReadCount() const {
  int n = 0;
  for (const auto& a : accesses) n += a.is_write ? 0 : 1;
  return n;
}

namespace {
// Takes the level from the same write that raises TCK. `previous` starts at 0, so a first write
// with TCK high counts as an edge, while a second high write in a row adds nothing.
std::vector<int> LineAtRisingEdges(const std::vector<PortAccess>& accesses, std::uint8_t bit) {
  std::vector<int> out;
  std::uint8_t previous = 0;
  for (const auto& a : accesses) {
    if (!a.is_write) continue;
    const bool rising = (a.value & jtag::kTckBit) && !(previous & jtag::kTckBit);
    if (rising) out.push_back((a.value & bit) ? 1 : 0);
    previous = a.value;
  }
  return out;
}
}  // namespace

std::vector<int> PortRecord::TdiAtRisingEdges() const {
  return LineAtRisingEdges(accesses, jtag::kTdiBit);
}
std::vector<int> PortRecord::TmsAtRisingEdges() const {
  return LineAtRisingEdges(accesses, jtag::kTmsBit);
}
std::vector<int> PortRecord::TrstAtRisingEdges() const {
  return LineAtRisingEdges(accesses, jtag::kTrstBit);
}

void PortRecord::ScriptTdo(const std::vector<int>& bits) {
  for (int b : bits) tdo_script.push_back(b != 0);
}

// Other characters are skipped, so "10 1" queues three bits.
void PortRecord::ScriptTdo(const std::string& bits) {
  for (char c : bits)
    if (c == '0' || c == '1') tdo_script.push_back(c == '1');
}

std::uint8_t RecordingDriver::In(std::uint16_t port) {
  bool tdo = record_->tdo_after_script;
  if (!record_->tdo_script.empty()) {
    tdo = record_->tdo_script.front();
    record_->tdo_script.pop_front();
  }
  // Only the TDO bit follows the script; the rest come from status_other_bits.
  const std::uint8_t value = static_cast<std::uint8_t>(
      (record_->status_other_bits & ~jtag::kTdoBit) | (tdo ? jtag::kTdoBit : 0));
  record_->accesses.push_back({false, port, value});
  return value;
}

// The lambda copies `record`, which must therefore be initialised before `lpt`.
RecordedPort::RecordedPort()
    : record(std::make_shared<PortRecord>()), lpt([r = record] {
        std::vector<std::unique_ptr<port::PortDriver>> drivers;
        drivers.push_back(std::make_unique<RecordingDriver>(r));
        return drivers;
      }) {
  lpt.OpenPortAccess(port::kLpt1Base, port::kLpt1Base + port::kSecondBlockOffset);
  lpt.PortReady = true;
  // Leaves the opening done here out of the test's count.
  record->opens = 0;
}

}  // namespace testing_support

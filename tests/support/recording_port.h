// A port driver for clock-level tests: records every register access and answers status
// reads from a script of TDO levels (then from a fixed level).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "jtag/cable.h"
#include "port/lpt_port.h"

namespace testing_support {

struct PortAccess {
  bool is_write;
  std::uint16_t port;
  std::uint8_t value;  // written byte, or the byte the read returned
};

// What the recording driver saw; shared between the test and the driver the port layer owns.
struct PortRecord {
  std::vector<PortAccess> accesses;
  std::deque<bool> tdo_script;  // next TDO levels, one per status read
  bool tdo_after_script = false;
  std::uint8_t status_other_bits = 0x87;  // non-TDO status bits: a host must mask them
  int opens = 0;
  int closes = 0;

  std::vector<std::uint8_t> Writes() const;
  int ReadCount() const;
  // TDI / TMS at each rising edge, reconstructed from the writes: one entry per clock.
  std::vector<int> TdiAtRisingEdges() const;
  std::vector<int> TmsAtRisingEdges() const;
  std::vector<int> TrstAtRisingEdges() const;
  void Clear() { accesses.clear(); }
  void ScriptTdo(const std::vector<int>& bits);
  void ScriptTdo(const std::string& bits);  // "0110..." with blanks ignored
};

class RecordingDriver final : public port::PortDriver {
 public:
  explicit RecordingDriver(std::shared_ptr<PortRecord> record) : record_(std::move(record)) {}
  bool Open(std::uint16_t, std::uint16_t, std::string&) override {
    ++record_->opens;
    return true;
  }
  bool Close() override {
    ++record_->closes;
    return true;
  }
  void Out(std::uint16_t port, std::uint8_t value) override {
    record_->accesses.push_back({true, port, value});
  }
  std::uint8_t In(std::uint16_t port) override;

 private:
  std::shared_ptr<PortRecord> record_;
};

// A port layer whose access is open on LPT1 through a recording driver.
struct RecordedPort {
  RecordedPort();
  std::shared_ptr<PortRecord> record;
  port::LptPort lpt;
};

}  // namespace testing_support

#include "tests/sim/trap_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace sim_test {

namespace {
constexpr std::size_t kMaxBlockWrite = 252;  // the count byte's largest multiple of 4
constexpr std::size_t kWordReply = 5;        // length byte and four data bytes
constexpr std::uint32_t kWordMask = ~(sim::kWordBytes - 1);
constexpr int kBitsPerByte = 8;
constexpr std::uint8_t kFirstImageByte = 0x40;  // image bytes cycle 0x40..0xFF, never 0
constexpr std::size_t kImageByteValues = 0xC0;
// nfix 0, j 0xE: a jump by -2, to itself (the manual's function codes 6 and 0).
constexpr std::uint8_t kLoopForever[] = {0x60, 0x0E};
}  // namespace

const std::vector<WordWrite>& StartTable() {
  static const std::vector<WordWrite> table = {
      {sim::kRegStartControl, 0x00010000}, {sim::kRegCpuControl, 0x20000000},
      {sim::kRegCpuControl, 0x00000000},   {sim::kRegCpuControl, 0x40000000},
      {sim::kRegCpuControl, 0x48000000},   {sim::kRegCpuControl, 0x4C000000},
      {sim::kRegCpuControl, 0xCC000000},   {sim::kRegCpuControl, 0x4C000000},
      {sim::kRegCpuControl, 0x44000000},   {sim::kRegCpuControl, 0x40000000},
      {sim::kRegCpuControl, 0x60000000},   {sim::kRegCpuControl, 0x40000000},
      {sim::kRegCpuControl, 0x00000000},
  };
  return table;
}

std::vector<std::uint8_t> TrapImage(std::size_t length) {
  std::vector<std::uint8_t> image(length);
  for (std::size_t i = 0; i < length; ++i) {
    image[i] = i < std::size(kLoopForever)
                   ? kLoopForever[i]
                   : static_cast<std::uint8_t>(kFirstImageByte + i % kImageByteValues);
  }
  return image;
}

std::uint32_t HostWptr(std::size_t length) {
  const auto len = static_cast<std::uint32_t>(length);
  return sim::kTrapLoadAddress + (len & kWordMask) + sim::kTrapWptrGap;
}

TrapHost::TrapHost(const sim::BoardConfig& config) : board(config) {
  board.SetReplyBlock(sim::ReplyBlock::k4);
  cable.EnterDebugLink();
}

bool TrapHost::WriteWord(std::uint32_t address, std::uint32_t value) {
  return peer.WriteBlock(address, WordBytes(value));
}

std::uint32_t TrapHost::ReadWord(std::uint32_t address) {
  const std::vector<std::uint8_t> reply = peer.ReadBlock(address, kWordReply);
  if (reply.size() != kWordReply) {
    ADD_FAILURE() << "short reply to a read of " << std::hex << address;
    return 0;
  }
  std::uint32_t word = 0;
  for (std::size_t i = kWordReply - 1; i > 0; --i) word = word << kBitsPerByte | reply[i];
  return word;
}

bool TrapHost::WriteBytes(std::uint32_t address, const std::vector<std::uint8_t>& data) {
  for (std::size_t done = 0; done < data.size(); done += kMaxBlockWrite) {
    const std::size_t n = std::min(kMaxBlockWrite, data.size() - done);
    std::vector<std::uint8_t> block(data.begin() + done, data.begin() + done + n);
    block.resize((n + sim::kWordBytes - 1) & kWordMask, 0);
    if (!peer.WriteBlock(address + static_cast<std::uint32_t>(done), block)) return false;
  }
  return true;
}

void TrapHost::WriteWords(const std::vector<WordWrite>& writes) {
  for (const WordWrite& w : writes) EXPECT_TRUE(WriteWord(w.address, w.value));
}

std::uint32_t TrapHost::Connect(const ConnectPlan& plan) {
  const auto halt = [&] {
    EXPECT_TRUE(WriteWord(sim::kRegCpuControl, sim::kCpuControlHalt));
    ReadWord(sim::kRegCpuControl);
  };
  if (plan.halt && !plan.halt_after_load) halt();
  for (std::uint32_t k = 0; k < sim::kTrapAreaWords; ++k) {
    const std::uint32_t address = sim::kTrapAreaBase + k * sim::kWordBytes;
    if (address == plan.uncleared_word) continue;
    EXPECT_TRUE(WriteWord(address, sim::kTrapAreaClear));
  }
  EXPECT_TRUE(WriteBytes(sim::kTrapLoadAddress, plan.image));
  if (plan.halt && plan.halt_after_load) halt();
  WriteWords(plan.after_load);
  ReadWord(sim::kTrapWptrAddress);
  ReadWord(sim::kTrapIptrAddress);
  EXPECT_TRUE(WriteWord(sim::kTrapIptrAddress, plan.iptr.value_or(sim::kTrapLoadAddress)));
  EXPECT_TRUE(WriteWord(sim::kTrapWptrAddress, plan.wptr.value_or(HostWptr(plan.image.size()))));
  ReadWord(sim::kTrapIptrAddress);
  ReadWord(sim::kTrapWptrAddress);
  if (plan.table) WriteWords(StartTable());
  if (plan.emi) {
    EXPECT_TRUE(WriteWord(sim::kRegEmiConfig, *plan.emi));
  }
  return ReadWord(sim::kRegJtiptr);
}

void TrapHost::Command(std::uint32_t command, const MailboxFields& fields) {
  const std::uint32_t wptr = Wptr();
  EXPECT_TRUE(WriteWord(wptr + sim::kMailboxDest, fields.dest));
  EXPECT_TRUE(WriteWord(wptr + sim::kMailboxSource, fields.source));
  EXPECT_TRUE(WriteWord(wptr + sim::kMailboxLength, fields.length));
  EXPECT_TRUE(WriteWord(wptr + sim::kMailboxBase, fields.base));
  EXPECT_TRUE(WriteWord(wptr + sim::kMailboxCommand, command));
}

void TrapHost::Program(std::uint32_t dest, const std::vector<std::uint8_t>& data,
                       std::uint32_t base) {
  const std::uint32_t buffer = Buffer();
  EXPECT_TRUE(WriteBytes(buffer, data));
  Command(sim::kTrapCommandProgram, {dest, buffer, static_cast<std::uint32_t>(data.size()), base});
}

void TrapHost::Erase(std::uint32_t base) {
  MailboxFields fields;
  fields.base = base;
  Command(sim::kTrapCommandErase, fields);
}

std::optional<std::uint32_t> TrapHost::Poll(std::uint32_t limit, std::vector<std::uint32_t>* seen) {
  const std::uint32_t command_word = Wptr() + sim::kMailboxCommand;
  for (std::uint32_t read = 1; read <= limit; ++read) {
    const std::uint32_t word = ReadWord(command_word);
    if (seen) seen->push_back(word);
    if (word & sim::kTrapCommandDone) return read;
  }
  return std::nullopt;
}

}  // namespace sim_test

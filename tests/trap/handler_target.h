// A board for the trap handler as built (bin/trap.bin), executed by the board's CPU over one
// flash chip model: 64 KB of RAM at 0x80000000, the chip at the top of the 2 MB window,
// nothing below a 1 MB chip; and a host that writes the mailbox as connect and the commands
// do. Time moves with the instructions the CPU runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/flash_chip.h"
#include "sim/st20_cpu.h"
#include "trap/trap_layout.h"

namespace trap_handler_testing {

namespace tl = trap_layout;

constexpr std::uint32_t kRamBase = 0x80000000;
constexpr std::uint32_t kRamBytes = 0x10000;
constexpr std::uint32_t kLoadAddress = 0x80000140;
constexpr std::uint32_t kTrapWptrGap = 8;
constexpr std::uint32_t kWindowEnd = 0x80000000;
constexpr std::uint32_t kWindow1M = 0x7FF00000;
constexpr std::uint32_t kWindow2M = 0x7FE00000;
constexpr std::uint64_t kNsPerInstruction = 50;  // 20 instructions a microsecond
constexpr std::uint8_t kErased = 0xFF;
constexpr std::uint8_t kPattern = 0x5A;  // what the cells hold before a test, where not erased

// The mailbox, as byte offsets from W.
constexpr std::uint32_t kCommand = 0;
constexpr std::uint32_t kDest = 4;
constexpr std::uint32_t kSource = 8;
constexpr std::uint32_t kLength = 12;
constexpr std::uint32_t kBase = 16;
constexpr std::uint32_t kProgress = tl::MailboxProgress;
constexpr std::uint32_t kFailAddress = tl::MailboxFailAddress;
constexpr std::uint32_t kBuffer = 28;
constexpr std::uint32_t kBufferBytes = 4096;

// Instructions a command may take at most: a 2 MB erase reads every word twice.
constexpr std::uint64_t kCommandBudget = 200'000'000;
constexpr std::uint64_t kSlice = 5'000;
constexpr std::uint64_t kSettle = 1'000;  // instructions from the start into the poll loop

inline std::vector<std::uint8_t> TrapImage() {
  std::ifstream in(ZELVOK_TRAP_IMAGE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// RAM, the chip and, below a chip smaller than the window, a bus that floats high and takes
// writes nowhere (counted: the handler must never write there).
class Board final : public sim::St20Bus {
 public:
  explicit Board(std::unique_ptr<sim::FlashChip> chip) : chip_(std::move(chip)), cpu_(*this) {}

  sim::St20Cpu& Cpu() { return cpu_; }
  sim::FlashChip* Chip() { return chip_.get(); }
  std::uint32_t ChipBase() const { return kWindowEnd - (chip_ ? chip_->Size() : 0); }
  std::uint32_t StrayWrites() const { return stray_writes_; }
  // The lowest address the CPU wrote to the chip; kWindowEnd before any write.
  std::uint32_t LowestChipWrite() const { return lowest_chip_write_; }
  std::uint64_t NowNs() const { return now_ns_ + cpu_.BudgetUsed() * kNsPerInstruction; }

  std::uint8_t& Ram(std::uint32_t address) { return ram_[address - kRamBase]; }
  std::uint32_t RamWord(std::uint32_t address) const {
    const std::uint32_t at = address - kRamBase;
    return ram_[at] | ram_[at + 1] << 8 | ram_[at + 2] << 16 |
           static_cast<std::uint32_t>(ram_[at + 3]) << 24;
  }
  void SetRamWord(std::uint32_t address, std::uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) Ram(address + i) = static_cast<std::uint8_t>(value >> 8 * i);
  }

  // Runs up to `instructions`; false when the CPU stopped.
  bool Run(std::uint64_t instructions) {
    const std::uint64_t done = cpu_.Run(instructions);
    now_ns_ += (done + cpu_.StallTaken()) * kNsPerInstruction;
    return cpu_.Running();
  }

  bool Fetch(std::uint32_t address, std::uint8_t& value) override {
    if (!InRam(address, 1)) return false;
    value = Ram(address);
    return true;
  }
  bool Read8(std::uint32_t address, std::uint8_t& value) override {
    std::uint32_t wide = 0;
    if (!Read(address, 1, wide)) return false;
    value = static_cast<std::uint8_t>(wide);
    return true;
  }
  bool Read16(std::uint32_t address, std::uint16_t& value) override {
    std::uint32_t wide = 0;
    if (!Read(address, 2, wide)) return false;
    value = static_cast<std::uint16_t>(wide);
    return true;
  }
  bool Read32(std::uint32_t address, std::uint32_t& value) override {
    return Read(address, 4, value);
  }
  bool Write8(std::uint32_t address, std::uint8_t value) override {
    return Write(address, 1, value);
  }
  bool Write16(std::uint32_t address, std::uint16_t value) override {
    return Write(address, 2, value);
  }
  bool Write32(std::uint32_t address, std::uint32_t value) override {
    return Write(address, 4, value);
  }

 private:
  static bool InRam(std::uint32_t address, unsigned bytes) {
    return address >= kRamBase && address - kRamBase + bytes <= kRamBytes;
  }
  bool InChip(std::uint32_t address) const {
    return chip_ && address < kWindowEnd && address >= ChipBase();
  }
  static bool Floating(std::uint32_t address) {
    return address >= kWindow2M && address < kWindowEnd;
  }

  bool Read(std::uint32_t address, unsigned bytes, std::uint32_t& value) {
    if (InRam(address, bytes)) {
      value = 0;
      for (unsigned i = 0; i < bytes; ++i) value |= std::uint32_t{Ram(address + i)} << 8 * i;
      return true;
    }
    if (InChip(address)) {
      value = chip_->Read(address - ChipBase(), bytes, NowNs());
      return true;
    }
    if (!Floating(address)) return false;
    value = bytes == 4 ? 0xFFFFFFFF : (1u << 8 * bytes) - 1;
    return true;
  }
  bool Write(std::uint32_t address, unsigned bytes, std::uint32_t value) {
    if (InRam(address, bytes)) {
      for (unsigned i = 0; i < bytes; ++i)
        Ram(address + i) = static_cast<std::uint8_t>(value >> 8 * i);
      return true;
    }
    if (InChip(address)) {
      lowest_chip_write_ = std::min(lowest_chip_write_, address);
      chip_->Write(address - ChipBase(), bytes, value, NowNs());
      return true;
    }
    if (!Floating(address)) return false;
    ++stray_writes_;
    return true;
  }

  std::unique_ptr<sim::FlashChip> chip_;
  sim::St20Cpu cpu_;
  std::vector<std::uint8_t> ram_ = std::vector<std::uint8_t>(kRamBytes);
  std::uint64_t now_ns_ = 0;
  std::uint32_t stray_writes_ = 0;
  std::uint32_t lowest_chip_write_ = kWindowEnd;
};

// A board with the handler loaded and started as connect leaves it.
class Target {
 public:
  explicit Target(std::string_view model,
                  sim::FlashTimingPreset preset = sim::FlashTimingPreset::kFast)
      : board_(sim::FlashChip::Make(model, preset)) {
    Load();
  }
  // A board over a chip the test made (a model, or a variant wrapped around one).
  explicit Target(std::unique_ptr<sim::FlashChip> chip) : board_(std::move(chip)) { Load(); }
  // A board whose flash does not answer at all.
  Target() : board_(nullptr) { Load(); }

  Board& B() { return board_; }
  sim::FlashChip& Chip() { return *board_.Chip(); }
  std::uint32_t W() const { return wptr_; }
  std::uint32_t Mailbox(std::uint32_t offset) { return board_.RamWord(wptr_ + offset); }
  std::uint32_t Table(std::uint32_t offset) { return board_.RamWord(kLoadAddress + offset); }
  void SetMailbox(std::uint32_t offset, std::uint32_t value) {
    board_.SetRamWord(wptr_ + offset, value);
  }

  void Start() { board_.Cpu().Start(kLoadAddress, wptr_); }
  // Runs until the command word is no longer `busy_or_taken` (the command or its busy word).
  std::uint32_t RunCommand(std::uint32_t command) {
    const std::uint32_t busy = tl::WordBusy | command;
    for (std::uint64_t done = 0; done < kCommandBudget; done += kSlice) {
      EXPECT_TRUE(board_.Run(kSlice))
          << board_.Cpu().StopDetail() << " at " << std::hex << board_.Cpu().StopAddress();
      if (!board_.Cpu().Running()) break;
      const std::uint32_t word = Mailbox(kCommand);
      if (word != command && word != busy) return word;
    }
    ADD_FAILURE() << "command " << std::hex << command << " never finished";
    return Mailbox(kCommand);
  }
  // As a host: the parameters, then the command word.
  std::uint32_t Command(std::uint32_t command, std::uint32_t base, std::uint32_t dest = 0,
                        std::uint32_t length = 0) {
    SetMailbox(kDest, dest);
    SetMailbox(kSource, wptr_ + kBuffer);
    SetMailbox(kLength, length);
    SetMailbox(kBase, base);
    SetMailbox(kCommand, command);
    return RunCommand(command);
  }
  std::uint32_t Identify() { return Command(tl::CmdIdentify, kWindow1M); }
  std::uint32_t Erase(std::uint32_t base) { return Command(tl::CmdErase, base); }
  std::uint32_t Program(std::uint32_t dest, const std::vector<std::uint8_t>& data,
                        std::uint32_t base) {
    for (std::size_t i = 0; i < data.size(); ++i) {
      board_.Ram(wptr_ + kBuffer + static_cast<std::uint32_t>(i)) = data[i];
    }
    return Command(tl::CmdProgram, base, dest, static_cast<std::uint32_t>(data.size()));
  }

  std::uint8_t FlashByte(std::uint32_t address) {
    return Chip().Array()[address - board_.ChipBase()];
  }

 private:
  void Load() {
    const std::vector<std::uint8_t> image = TrapImage();
    EXPECT_EQ(image.size(), tl::kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i) {
      board_.Ram(kLoadAddress + static_cast<std::uint32_t>(i)) = image[i];
    }
    const auto len = static_cast<std::uint32_t>(image.size());
    wptr_ = kLoadAddress + len - (len & 3) + kTrapWptrGap;
    Start();
    // Connect's last steps take longer than the handler's way into its poll loop.
    EXPECT_TRUE(board_.Run(kSettle));
    EXPECT_EQ(Mailbox(kCommand), tl::WordIdle);
  }

  Board board_;
  std::uint32_t wptr_ = 0;
};

constexpr std::uint32_t Done(std::uint32_t command) {
  return tl::WordDone | command;
}
constexpr std::uint32_t Failed(std::uint32_t command, std::uint32_t cause) {
  return tl::WordFailed | cause << 16 | command;
}

// The chip's blocks as (first address, size), from the model.
struct Block {
  std::uint32_t start;
  std::uint32_t size;
};
inline std::vector<Block> Blocks(Target& target) {
  const std::vector<std::uint32_t> starts = target.Chip().BlockStarts();
  std::vector<Block> blocks;
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    blocks.push_back({target.B().ChipBase() + starts[i], starts[i + 1] - starts[i]});
  }
  return blocks;
}

// A test case's name from a chip model's name.
inline std::string CaseName(std::string_view model) {
  std::string name(model);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

}  // namespace trap_handler_testing

// The trap handler as built (bin/trap.bin), executed by the board's CPU over each flash chip
// model: a small board of its own (64 KB of RAM at 0x80000000, one chip at the top of the
// 2 MB window, nothing below a 1 MB chip), a host that writes the mailbox as connect and the
// commands do, and the chip's cells checked afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sim/flash_chip.h"
#include "sim/st20_cpu.h"
#include "trap/trap_layout.h"

namespace {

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

std::vector<std::uint8_t> TrapImage() {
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
};

// A board with the handler loaded and started as connect leaves it.
class Target {
 public:
  explicit Target(std::string_view model,
                  sim::FlashTimingPreset preset = sim::FlashTimingPreset::kFast)
      : board_(sim::FlashChip::Make(model, preset)) {
    Load();
  }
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
std::vector<Block> Blocks(Target& target) {
  const std::vector<std::uint32_t> starts = target.Chip().BlockStarts();
  std::vector<Block> blocks;
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    blocks.push_back({target.B().ChipBase() + starts[i], starts[i + 1] - starts[i]});
  }
  return blocks;
}

// ---- Start and idle -----------------------------------------------------------------------

TEST(TrapHandlerStart, IdlesWithItsIdentityAndAHeartbeatInsideTheJtiptrWindow) {
  Target target("amd16-top-2m");
  EXPECT_EQ(target.Mailbox(kCommand), tl::WordIdle);
  target.SetMailbox(kCommand, 0x00000001);  // the host's idle word: left alone
  const std::uint32_t last_beat = target.Table(tl::TableHeartbeat);
  for (int pass = 0; pass < 200; ++pass) {
    ASSERT_TRUE(target.B().Run(37 + pass % 11));
    const std::uint32_t iptr = target.B().Cpu().Iptr();
    EXPECT_GT(iptr, 0x80000100u);
    EXPECT_LT(iptr, 0x80000300u);
  }
  EXPECT_EQ(target.Mailbox(kCommand), 0x00000001u);
  EXPECT_EQ(target.Table(tl::TableIdentity), tl::HandlerIdentity);
  EXPECT_EQ(target.Table(tl::TableVersion), tl::HandlerVersion);
  EXPECT_EQ(target.Table(tl::TableState), tl::StateIdle);
  EXPECT_EQ(target.Table(tl::TableFindings), tl::FindingsNone);
  EXPECT_NE(target.Table(tl::TableHeartbeat), last_beat);
  // Idle, it sends no cycle to the flash: the probe waits for a command.
  EXPECT_TRUE(target.Chip().InReadArray());
}

TEST(TrapHandlerStart, ACommandLeftInRamIsNotRunAgain) {
  Target target("amd16-top-2m");
  std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
  target.SetMailbox(kBase, kWindow2M);
  target.SetMailbox(kCommand, tl::CmdErase);
  target.Start();
  ASSERT_TRUE(target.B().Run(1'000'000));
  EXPECT_EQ(target.Mailbox(kCommand), tl::WordIdle);
  EXPECT_TRUE(std::all_of(target.Chip().Array().begin(), target.Chip().Array().end(),
                          [](std::uint8_t b) { return b == kPattern; }));
}

// A host word written low byte first over the handler's answer: no byte of it before the
// last makes a command, so nothing starts early.
TEST(TrapHandlerStart, AWordLandingByteByByteStartsNothingEarly) {
  for (const std::uint32_t earlier : {tl::WordIdle, Done(tl::CmdProgram), Done(tl::CmdErase),
                                      Failed(tl::CmdProgram, tl::CauseOutside)}) {
    for (const std::uint32_t command : {tl::CmdErase, tl::CmdProgram}) {
      SCOPED_TRACE(testing::Message() << std::hex << earlier << " <- " << command);
      Target target("amd16-top-2m");
      std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
      target.SetMailbox(kBase, kWindow2M);
      target.SetMailbox(kDest, kWindow2M);
      target.SetMailbox(kLength, 16);
      target.SetMailbox(kSource, target.W() + kBuffer);
      target.SetMailbox(kCommand, earlier);
      ASSERT_TRUE(target.B().Run(10'000));
      for (unsigned byte = 0; byte < 3; ++byte) {
        target.B().Ram(target.W() + byte) = static_cast<std::uint8_t>(command >> 8 * byte);
        ASSERT_TRUE(target.B().Run(100'000));
        EXPECT_EQ(target.Table(tl::TableFindings), tl::FindingsNone) << "byte " << byte;
        EXPECT_EQ(target.Table(tl::TableState), tl::StateIdle);
      }
      target.B().Ram(target.W() + 3) = 0;
      EXPECT_EQ(target.RunCommand(command), Done(command));
    }
  }
}

// ---- Findings, per chip model ---------------------------------------------------------------

struct FindingsCase {
  const char* model;
  std::uint32_t command_set;
  std::uint32_t cfi;
  std::uint32_t bus_width;
  std::uint32_t maker;
  std::uint32_t device;
};

class TrapHandlerFindings : public testing::TestWithParam<FindingsCase> {};

TEST_P(TrapHandlerFindings, IdentifyFillsTheTableFromTheChip) {
  const FindingsCase& c = GetParam();
  Target target(c.model);
  ASSERT_EQ(target.Identify(), Done(tl::CmdIdentify));
  EXPECT_EQ(target.Table(tl::TableFindings), tl::FindingsReady);
  EXPECT_EQ(target.Table(tl::TableCommandSet), c.command_set);
  EXPECT_EQ(target.Table(tl::TableCfi), c.cfi);
  EXPECT_EQ(target.Table(tl::TableBusWidth), c.bus_width);
  EXPECT_EQ(target.Table(tl::TableBusWidth), target.Chip().BusBytes());
  EXPECT_EQ(target.Table(tl::TableChipSize), target.Chip().Size());
  EXPECT_EQ(target.Table(tl::TableMaker), c.maker);
  EXPECT_EQ(target.Table(tl::TableDevice), c.device);
  EXPECT_EQ(target.Table(tl::TableCause), 0u);
  EXPECT_GT(target.Table(tl::TableEraseTimeoutMs), 0u);
  EXPECT_GT(target.Table(tl::TableProgramTimeoutUs), 0u);
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.Chip().WrongWidthWrites(), 0u);
  EXPECT_EQ(target.B().StrayWrites(), 0u);

  // The regions in address order, each block where the chip has it.
  const std::vector<Block> blocks = Blocks(target);
  EXPECT_EQ(target.Table(tl::TableBlockCount), blocks.size());
  const std::uint32_t regions = target.Table(tl::TableRegionCount);
  ASSERT_GE(regions, 1u);
  ASSERT_LE(regions, 4u);
  std::size_t block = 0;
  for (std::uint32_t r = 0; r < regions; ++r) {
    const std::uint32_t start = target.Table(tl::TableRegions + 12 * r);
    const std::uint32_t size = target.Table(tl::TableRegions + 12 * r + 4);
    const std::uint32_t count = target.Table(tl::TableRegions + 12 * r + 8);
    for (std::uint32_t i = 0; i < count; ++i, ++block) {
      ASSERT_LT(block, blocks.size()) << "region " << r;
      EXPECT_EQ(target.B().ChipBase() + start + i * size, blocks[block].start) << "region " << r;
      EXPECT_EQ(size, blocks[block].size) << "region " << r;
    }
  }
  EXPECT_EQ(block, blocks.size());
}

INSTANTIATE_TEST_SUITE_P(
    Models, TrapHandlerFindings,
    testing::Values(FindingsCase{"amd16-top-2m", 2, 1, 2, 0x0001, 0x22C4},
                    FindingsCase{"amd16-bottom-2m", 2, 1, 2, 0x0001, 0x2249},
                    FindingsCase{"amd16-top-1m", 2, 1, 2, 0x0001, 0x22DA},
                    FindingsCase{"amd16-bottom-1m", 2, 1, 2, 0x0001, 0x225B},
                    // Byte mode: the device ID's low byte only, at byte offset 2.
                    FindingsCase{"amd8-2m", 2, 1, 1, 0x20, 0xC4},
                    FindingsCase{"intel16-2m", 3, 1, 2, 0x0089, 0x88C2},
                    FindingsCase{"nocfi-1m", 2, 0, 2, 0x0001, 0x225B}),
    [](const testing::TestParamInfo<FindingsCase>& info) {
      std::string name = info.param.model;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

TEST(TrapHandlerFindingsNone, NoFlashAnsweringIsNoFlashWithTheIdsRead) {
  Target target;
  EXPECT_EQ(target.Identify(), Failed(tl::CmdIdentify, tl::CauseNoFlash));
  EXPECT_EQ(target.Mailbox(kFailAddress), 0u);
  EXPECT_EQ(target.Table(tl::TableFindings), tl::FindingsNoFlash);
  EXPECT_EQ(target.Table(tl::TableCause), tl::CauseNoFlash);
  EXPECT_EQ(target.Table(tl::TableMaker), 0xFFFFu);
  EXPECT_EQ(target.Table(tl::TableDevice), 0xFFFFu);
  // Then no command touches the flash.
  EXPECT_EQ(target.Erase(kWindow1M), Failed(tl::CmdErase, tl::CauseNoFlash));
}

// ---- Erase --------------------------------------------------------------------------------

struct EraseCase {
  const char* model;
  std::uint32_t base;
};

class TrapHandlerErase : public testing::TestWithParam<EraseCase> {};

// Every cell written before; the window's blocks erased, everything else as it was (a 1 MB
// window on a 2 MB chip; the boot blocks of a top-boot chip are in the upper 1 MB).
TEST_P(TrapHandlerErase, ErasesTheWindowAndNothingElse) {
  const EraseCase& c = GetParam();
  Target target(c.model);
  std::vector<std::uint8_t>& cells = target.Chip().Array();
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const std::vector<std::uint8_t> before = cells;
  ASSERT_EQ(target.Erase(c.base), Done(tl::CmdErase));
  const std::uint32_t chip_base = target.B().ChipBase();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::uint32_t address = chip_base + static_cast<std::uint32_t>(i);
    if (address >= c.base) {
      ASSERT_EQ(cells[i], kErased) << std::hex << address;
    } else {
      ASSERT_EQ(cells[i], before[i]) << std::hex << address;
    }
  }
  const std::vector<Block> blocks = Blocks(target);
  const auto in_window = std::count_if(blocks.begin(), blocks.end(),
                                       [&](const Block& b) { return b.start >= c.base; });
  EXPECT_EQ(target.Mailbox(kProgress), static_cast<std::uint32_t>(in_window));
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.Chip().WrongWidthWrites(), 0u);
}

// A block that already reads blank is skipped and still counted: the block here would never
// erase, so trying it would fail the command.
TEST_P(TrapHandlerErase, SkipsABlankBlockAndCountsIt) {
  const EraseCase& c = GetParam();
  Target target(c.model);
  std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
  const std::vector<Block> blocks = Blocks(target);
  const Block& blank = blocks[blocks.size() - 3];
  std::fill_n(target.Chip().Array().begin() + (blank.start - target.B().ChipBase()), blank.size,
              kErased);
  target.Chip().SetStuckBlock(blank.start - target.B().ChipBase());
  ASSERT_EQ(target.Erase(c.base), Done(tl::CmdErase));
  const auto in_window = std::count_if(blocks.begin(), blocks.end(),
                                       [&](const Block& b) { return b.start >= c.base; });
  EXPECT_EQ(target.Mailbox(kProgress), static_cast<std::uint32_t>(in_window));
}

// A block that never erases: the failure names its first address; the blocks before it are
// erased, the chip reads its array again.
TEST_P(TrapHandlerErase, ABlockThatDoesNotEraseFailsWithItsAddress) {
  const EraseCase& c = GetParam();
  Target target(c.model);
  std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
  const std::vector<Block> blocks = Blocks(target);
  const Block& stuck = blocks[blocks.size() - 2];
  target.Chip().SetStuckBlock(stuck.start + 0x100 - target.B().ChipBase());
  EXPECT_EQ(target.Erase(c.base), Failed(tl::CmdErase, tl::CauseEraseNotDone));
  EXPECT_EQ(target.Mailbox(kFailAddress), stuck.start);
  EXPECT_EQ(target.Table(tl::TableCause), tl::CauseEraseNotDone);
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.FlashByte(c.base), kErased);
  const auto before = std::count_if(blocks.begin(), blocks.end(), [&](const Block& b) {
    return b.start >= c.base && b.start < stuck.start;
  });
  EXPECT_EQ(target.Mailbox(kProgress), static_cast<std::uint32_t>(before));
  // The host reads flash, not status, afterwards.
  EXPECT_EQ(target.Chip().Read(stuck.start - target.B().ChipBase(), 1, target.B().NowNs()),
            kPattern);
}

INSTANTIATE_TEST_SUITE_P(
    Models, TrapHandlerErase,
    testing::Values(EraseCase{"amd16-top-2m", kWindow2M}, EraseCase{"amd16-top-2m", kWindow1M},
                    EraseCase{"amd16-bottom-2m", kWindow1M},
                    EraseCase{"amd16-bottom-2m", kWindow2M}, EraseCase{"amd16-top-1m", kWindow1M},
                    EraseCase{"amd16-bottom-1m", kWindow1M}, EraseCase{"amd8-2m", kWindow2M},
                    EraseCase{"amd8-2m", kWindow1M}, EraseCase{"intel16-2m", kWindow2M},
                    EraseCase{"intel16-2m", kWindow1M}, EraseCase{"nocfi-1m", kWindow1M}),
    [](const testing::TestParamInfo<EraseCase>& info) {
      std::string name = info.param.model;
      std::replace(name.begin(), name.end(), '-', '_');
      return name + (info.param.base == kWindow1M ? "_1M" : "_2M");
    });

// ---- Program ------------------------------------------------------------------------------

struct WriteCase {
  const char* model;
  std::uint32_t dest;
  std::uint32_t length;
};

class TrapHandlerWrite : public testing::TestWithParam<WriteCase> {};

// The bytes land where asked; the cells around them keep what they held, also in the bus
// words the write shares with them.
TEST_P(TrapHandlerWrite, WritesTheBytesAndKeepsTheirNeighbours) {
  const WriteCase& c = GetParam();
  Target target(c.model);
  std::vector<std::uint8_t>& cells = target.Chip().Array();
  std::fill(cells.begin(), cells.end(), kPattern);
  const std::uint32_t chip_base = target.B().ChipBase();
  std::fill_n(cells.begin() + (c.dest - chip_base), c.length, kErased);
  std::mt19937 random(c.dest ^ c.length);
  std::vector<std::uint8_t> data(c.length);
  for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(random());
  if (c.length > 8) std::fill_n(data.begin() + 4, 4, kErased);  // a word of all ones
  const std::uint32_t base = c.dest >= kWindow1M ? kWindow1M : kWindow2M;
  ASSERT_EQ(target.Program(c.dest, data, base), Done(tl::CmdProgram));
  EXPECT_EQ(target.Mailbox(kProgress), c.length);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::uint32_t address = chip_base + static_cast<std::uint32_t>(i);
    const std::uint32_t at = address - c.dest;
    ASSERT_EQ(cells[i], at < c.length ? data[at] : kPattern) << std::hex << address;
  }
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.Chip().WrongWidthWrites(), 0u);
}

std::vector<WriteCase> WriteCases() {
  std::vector<WriteCase> cases;
  for (const char* model :
       {"amd16-top-2m", "amd16-bottom-1m", "amd8-2m", "intel16-2m", "nocfi-1m"}) {
    for (const std::uint32_t length : {1u, 3u, 4u, 4095u, 4096u}) {
      cases.push_back({model, 0x7FF12340, length});           // aligned
      cases.push_back({model, 0x7FF12341, length});           // odd start
      cases.push_back({model, kWindowEnd - length, length});  // up to the window's end
    }
  }
  cases.push_back({"amd16-top-2m", kWindow2M + 1, 5});  // the lower 1 MB of a 2 MB window
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Models, TrapHandlerWrite, testing::ValuesIn(WriteCases()),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                           std::string name = info.param.model;
                           std::replace(name.begin(), name.end(), '-', '_');
                           char where[32];
                           std::snprintf(where, sizeof where, "_%08X_%u", info.param.dest,
                                         info.param.length);
                           return name + where;
                         });

// A cell that will not program: the failure names its bus word; the chip reads its array.
class TrapHandlerStuckCell : public testing::TestWithParam<const char*> {};

TEST_P(TrapHandlerStuckCell, FailsWithTheWordsAddress) {
  Target target(GetParam());
  const std::uint32_t stuck = 0x7FF20011;
  target.Chip().SetStuckCell(stuck - target.B().ChipBase());
  std::vector<std::uint8_t> data(64, 0x12);
  EXPECT_EQ(target.Program(0x7FF20000, data, kWindow1M),
            Failed(tl::CmdProgram, tl::CauseWordNotTaken));
  const std::uint32_t word = stuck & ~(target.Chip().BusBytes() - 1);
  EXPECT_EQ(target.Mailbox(kFailAddress), word);
  EXPECT_EQ(target.Table(tl::TableCause), tl::CauseWordNotTaken);
  EXPECT_EQ(target.Mailbox(kProgress), word - 0x7FF20000);
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.FlashByte(0x7FF20000), 0x12);
  EXPECT_EQ(target.FlashByte(word + 4), kErased);
}

INSTANTIATE_TEST_SUITE_P(Models, TrapHandlerStuckCell,
                         testing::Values("amd16-top-2m", "amd8-2m", "intel16-2m", "nocfi-1m"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// ---- Refusals: nothing written --------------------------------------------------------------

struct RefusalCase {
  const char* name;
  const char* model;
  std::uint32_t command;
  std::uint32_t base;
  std::uint32_t dest;
  std::uint32_t length;
  std::uint32_t source_offset;  // from W
  std::uint32_t cause;
  std::uint32_t fail_address;
};

class TrapHandlerRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(TrapHandlerRefusal, RefusesWithTheCauseAndTouchesNoCell) {
  const RefusalCase& c = GetParam();
  Target target(c.model);
  std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
  target.SetMailbox(kDest, c.dest);
  target.SetMailbox(kSource, target.W() + c.source_offset);
  target.SetMailbox(kLength, c.length);
  target.SetMailbox(kBase, c.base);
  target.SetMailbox(kCommand, c.command);
  EXPECT_EQ(target.RunCommand(c.command), Failed(c.command, c.cause));
  EXPECT_EQ(target.Mailbox(kFailAddress), c.fail_address);
  EXPECT_TRUE(std::all_of(target.Chip().Array().begin(), target.Chip().Array().end(),
                          [](std::uint8_t b) { return b == kPattern; }));
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.B().StrayWrites(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrapHandlerRefusal,
    testing::Values(RefusalCase{"EraseBadBase", "amd16-top-2m", tl::CmdErase, 0x7FF10000, 0, 0,
                                kBuffer, tl::CauseBadBase, 0x7FF10000},
                    RefusalCase{"EraseWindowLargerThanChip", "amd16-top-1m", tl::CmdErase,
                                kWindow2M, 0, 0, kBuffer, tl::CauseChipSmaller, kWindow2M},
                    RefusalCase{"ProgramWindowLargerThanChip", "amd16-bottom-1m", tl::CmdProgram,
                                kWindow2M, kWindow1M, 4, kBuffer, tl::CauseChipSmaller, kWindow2M},
                    RefusalCase{"ProgramBadBase", "amd16-top-2m", tl::CmdProgram, 0, kWindow1M, 4,
                                kBuffer, tl::CauseBadBase, 0},
                    RefusalCase{"ProgramBelowTheWindow", "amd16-top-2m", tl::CmdProgram, kWindow1M,
                                kWindow1M - 2, 4, kBuffer, tl::CauseOutside, kWindow1M - 2},
                    RefusalCase{"ProgramPastTheWindowsEnd", "amd16-top-2m", tl::CmdProgram,
                                kWindow1M, kWindowEnd - 3, 4, kBuffer, tl::CauseOutside,
                                kWindowEnd - 3},
                    RefusalCase{"ProgramNothing", "amd16-top-2m", tl::CmdProgram, kWindow1M,
                                kWindow1M, 0, kBuffer, tl::CauseOutside, kWindow1M},
                    RefusalCase{"ProgramMoreThanTheBuffer", "amd16-top-2m", tl::CmdProgram,
                                kWindow1M, kWindow1M, kBufferBytes + 1, kBuffer, tl::CauseOutside,
                                kWindow1M},
                    RefusalCase{"ProgramFromElsewhere", "amd16-top-2m", tl::CmdProgram, kWindow1M,
                                kWindow1M, 4, kBuffer + 4, tl::CauseOutside, kWindow1M},
                    RefusalCase{"ProgramHugeLength", "amd16-top-2m", tl::CmdProgram, kWindow1M,
                                kWindow1M, 0x80000000, kBuffer, tl::CauseOutside, kWindow1M}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// ---- Intel/Sharp locks ----------------------------------------------------------------------

// Every block is locked at power-up: program and erase unlock the blocks they work on.
TEST(TrapHandlerIntelLocks, UnlocksBlocksLockedAtPowerUp) {
  Target target("intel16-2m");
  target.Chip().PowerOn();
  const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(target.Program(0x7FFF0000, data, kWindow1M), Done(tl::CmdProgram));
  EXPECT_EQ(target.FlashByte(0x7FFF0005), 6);
  ASSERT_EQ(target.Erase(kWindow1M), Done(tl::CmdErase));
  EXPECT_EQ(target.FlashByte(0x7FFF0005), kErased);
}

// A block locked down (60/2F) stays locked until power-off: the failure names the block.
TEST(TrapHandlerIntelLocks, ABlockLockedDownFailsWithTheBlock) {
  for (const std::uint32_t command : {tl::CmdProgram, tl::CmdErase}) {
    Target target("intel16-2m");
    std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
    const std::uint32_t block = 0x7FF80000;
    const std::uint32_t offset = block - target.B().ChipBase();
    target.Chip().Write(offset, 2, 0x60, 0);
    target.Chip().Write(offset, 2, 0x2F, 0);
    target.Chip().Write(offset, 2, 0xFF, 0);
    std::fill_n(target.Chip().Array().begin() + offset, 0x100, kErased);
    const std::vector<std::uint8_t> data(16, 0x33);
    const std::uint32_t word = command == tl::CmdProgram
                                   ? target.Program(block + 0x20, data, kWindow1M)
                                   : target.Erase(kWindow1M);
    EXPECT_EQ(word, Failed(command, tl::CauseLocked));
    EXPECT_EQ(target.Mailbox(kFailAddress), block);
    EXPECT_TRUE(target.Chip().InReadArray());
  }
}

// ---- A chip still busy from an interrupted erase ---------------------------------------------

// The CPU was reset in the middle of a block erase (typical times: most of a second): the
// probe waits for the chip instead of finding no flash, and the erase it interrupted ends.
struct BusyCase {
  const char* model;
  bool toggles;  // AMD: DQ6 toggles, so the probe waits before its first query
  std::vector<std::pair<std::uint32_t, std::uint16_t>> cycles;  // chip offset, data
};

class TrapHandlerBusyChip : public testing::TestWithParam<BusyCase> {};

TEST_P(TrapHandlerBusyChip, TheProbeWaitsForIt) {
  const BusyCase& c = GetParam();
  Target target(c.model, sim::FlashTimingPreset::kTypical);
  std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
  for (const auto& [offset, data] : c.cycles)
    target.Chip().Write(offset, 2, data, target.B().NowNs());
  ASSERT_NE(target.Chip().BusyUntil(), 0u);
  EXPECT_EQ(target.Identify(), Done(tl::CmdIdentify));
  EXPECT_EQ(target.Table(tl::TableFindings), tl::FindingsReady);
  EXPECT_EQ(target.Table(tl::TableChipSize), target.Chip().Size());
  EXPECT_TRUE(target.Chip().InReadArray());
  EXPECT_EQ(target.FlashByte(kWindowEnd - target.Chip().Size() + 0x100000), kErased);
  if (c.toggles) {
    EXPECT_EQ(target.Chip().WrongWidthWrites(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, TrapHandlerBusyChip,
    testing::Values(
        // 555 <- AA, 2AA <- 55, 555 <- 80, 555 <- AA, 2AA <- 55, SA <- 30 (x16: byte offsets)
        BusyCase{"amd16-top-2m",
                 true,
                 {{0xAAA, 0xAA},
                  {0x554, 0x55},
                  {0xAAA, 0x80},
                  {0xAAA, 0xAA},
                  {0x554, 0x55},
                  {0x100000, 0x30}}},
        // 60/D0: unlock the block; 20/D0: erase it
        BusyCase{"intel16-2m",
                 false,
                 {{0x100000, 0x60}, {0x100000, 0xD0}, {0x100000, 0x20}, {0x100000, 0xD0}}}),
    [](const testing::TestParamInfo<BusyCase>& info) {
      std::string name = info.param.model;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// A program that ran past its time limit (DQ5) before a reset of the CPU: the chip toggles
// until it is reset, and the probe resets it instead of waiting.
TEST(TrapHandlerBusyChipTimedOut, TheProbeResetsIt) {
  Target target("amd16-top-2m");
  const std::uint32_t stuck = 0x100000;
  target.Chip().SetStuckCell(stuck);
  for (const auto& [offset, data] : std::vector<std::pair<std::uint32_t, std::uint16_t>>{
           {0xAAA, 0xAA}, {0x554, 0x55}, {0xAAA, 0xA0}, {stuck, 0x1234}}) {
    target.Chip().Write(offset, 2, data, target.B().NowNs());
  }
  EXPECT_EQ(target.Identify(), Done(tl::CmdIdentify));
  EXPECT_EQ(target.Table(tl::TableFindings), tl::FindingsReady);
  EXPECT_TRUE(target.Chip().InReadArray());
}

// While a command waits for the chip the heartbeat goes on, so that a host sees the handler
// alive through a block erase of most of a second.
TEST(TrapHandlerHeartbeat, RunsWhileACommandWaits) {
  Target target("amd16-top-2m", sim::FlashTimingPreset::kTypical);
  target.Chip().Array()[0x180000] = 0;  // one 64 KB block of the 1 MB window to erase
  target.SetMailbox(kBase, kWindow1M);
  target.SetMailbox(kCommand, tl::CmdErase);
  constexpr std::uint64_t kGlance = 400'000;  // 20 ms
  std::uint32_t beat = target.Table(tl::TableHeartbeat);
  int busy_glances = 0;
  while (target.Mailbox(kCommand) != Done(tl::CmdErase) && busy_glances < 1000) {
    ASSERT_TRUE(target.B().Run(kGlance));
    if (target.Mailbox(kCommand) != (tl::WordBusy | tl::CmdErase)) continue;
    ++busy_glances;
    EXPECT_EQ(target.Table(tl::TableState), tl::StateBusy);
    EXPECT_NE(target.Table(tl::TableHeartbeat), beat);
    beat = target.Table(tl::TableHeartbeat);
  }
  EXPECT_EQ(target.Mailbox(kCommand), Done(tl::CmdErase));
  EXPECT_GT(busy_glances, 30);  // 800 ms of erase
  EXPECT_EQ(target.Mailbox(kProgress), 19u);
}

// ---- The handler's own code ---------------------------------------------------------------

// A session of every command, failures too, never writes the code: the calls and locals stay
// in the room at the image's end.
class TrapHandlerCode : public testing::TestWithParam<const char*> {};

TEST_P(TrapHandlerCode, NoCommandWritesTheCode) {
  Target target(GetParam());
  const std::vector<std::uint8_t> image = TrapImage();
  std::fill(target.Chip().Array().begin(), target.Chip().Array().end(), kPattern);
  target.Chip().SetStuckCell(0x7FFF0010 - target.B().ChipBase());
  target.Chip().SetStuckBlock(0x7FFF0000 - target.B().ChipBase());
  target.Identify();
  target.Erase(kWindow1M);
  target.Program(0x7FF40001, std::vector<std::uint8_t>(4096, 0x11), kWindow1M);
  target.Program(0x7FFF0000, std::vector<std::uint8_t>(64, 0x22), kWindow1M);
  target.Command(tl::CmdProgram, kWindow1M, kWindow1M - 2, 4);
  target.Erase(0x12345678);
  for (std::uint32_t i = 0; i < tl::HandlerRoom; ++i) {
    if (i >= tl::TableIdentity && i < tl::HandlerCode) continue;
    ASSERT_EQ(target.B().Ram(kLoadAddress + i), image[i]) << "image offset " << std::hex << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Models, TrapHandlerCode,
                         testing::Values("amd16-top-2m", "amd8-2m", "intel16-2m", "nocfi-1m"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace

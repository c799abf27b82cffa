#include "sim/flash_cfi.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

namespace sim {
namespace {

// Word offsets of the query structure.
constexpr std::size_t kQry = 0x10;                // "QRY"
constexpr std::size_t kPrimaryCommandSet = 0x13;  // 16 bits
constexpr std::size_t kPrimaryTable = 0x15;       // 16 bits: where the vendor table starts
constexpr std::size_t kVccMin = 0x1B;             // BCD volts: 0x27 is 2.7 V
constexpr std::size_t kVccMax = 0x1C;
constexpr std::size_t kVppMin = 0x1D;  // 0: no programming voltage pin
constexpr std::size_t kVppMax = 0x1E;
constexpr std::size_t kProgramTyp = 0x1F;
constexpr std::size_t kBlockEraseTyp = 0x21;
constexpr std::size_t kChipEraseTyp = 0x22;
constexpr std::size_t kProgramMax = 0x23;
constexpr std::size_t kBlockEraseMax = 0x25;
constexpr std::size_t kChipEraseMax = 0x26;
constexpr std::size_t kDeviceSize = 0x27;  // 2^n bytes
constexpr std::size_t kInterface = 0x28;   // 16 bits
constexpr std::size_t kRegionCount = 0x2C;
constexpr std::size_t kRegions = 0x2D;  // 4 words each: (blocks - 1), block size / 256
constexpr std::size_t kRegionWords = 4;
constexpr std::uint32_t kRegionSizeUnit = 256;

// AMD's vendor table, version 1.1: the first version with the boot flag at its offset 0x0F.
constexpr std::size_t kAmdTable = 0x40;
constexpr std::uint8_t kAmdTableBody[] = {
    'P',  'R', 'I', '1', '1',
    0x00,  // address-sensitive unlock: required
    0x02,  // erase suspend: read and program
    0x01,  // sector protection
    0x01,  // temporary sector unprotect
    0x04,  // protection scheme
    0x00,  // no simultaneous operation
    0x00,  // no burst mode
    0x00,  // no page mode
    0x00,  // no acceleration supply (ACC min)
    0x00,  // ACC max
};
constexpr std::size_t kAmdBootFlag = 0x0F;

// Intel's vendor table, version 1.0, as the C3 parts give it, right after the region list.
constexpr std::uint8_t kIntelTableBody[] = {
    'P',  'R',  'I',  '1',  '0',
    0x66, 0x00, 0x00, 0x00,  // erase and program suspend, instant block locking, protection bits
    0x01,                    // program while erase is suspended
    0x03, 0x00,              // block status register: locked, locked down
    0x33,                    // VCC optimum 3.3 V
    0xC0,                    // VPP optimum 12.0 V
};

void Put16(CfiTable& table, std::size_t at, std::uint16_t value) {
  table[at] = static_cast<std::uint8_t>(value);
  table[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// AMD top-boot parts list their regions from the top, smallest (the boot blocks) first, as
// Am29LV160DT and M29W160ET do; the vendor table's boot flag tells the reader to turn the
// list round. Everything else lists them from address 0.
std::vector<FlashRegion> CfiRegionOrder(const FlashPart& part) {
  std::vector<FlashRegion> regions = part.regions;
  if (part.command_set == FlashCommandSet::kAmdJedec && part.boot == FlashBootBlocks::kTop) {
    std::reverse(regions.begin(), regions.end());
  }
  return regions;
}

}  // namespace

CfiTable CfiTableOf(const FlashPart& part, const FlashTiming& timing) {
  CfiTable table{};
  table[kQry] = 'Q';
  table[kQry + 1] = 'R';
  table[kQry + 2] = 'Y';
  Put16(table, kPrimaryCommandSet, static_cast<std::uint16_t>(part.command_set));
  const bool intel = part.command_set == FlashCommandSet::kIntelSharp;
  table[kVccMin] = 0x27;
  table[kVccMax] = 0x36;
  table[kVppMin] = intel ? 0xB4 : 0x00;  // Intel: 11.4-12.6 V for factory programming
  table[kVppMax] = intel ? 0xC6 : 0x00;

  const CfiTimes times = CfiTimesOf(timing, part.Size());
  table[kProgramTyp] = times.program_typ;
  table[kBlockEraseTyp] = times.block_erase_typ;
  table[kChipEraseTyp] = intel ? 0 : times.chip_erase_typ;  // C3: no chip erase command
  table[kProgramMax] = times.program_max;
  table[kBlockEraseMax] = times.block_erase_max;
  table[kChipEraseMax] = intel ? 0 : times.chip_erase_max;

  table[kDeviceSize] = static_cast<std::uint8_t>(std::countr_zero(part.Size()));
  Put16(table, kInterface, static_cast<std::uint16_t>(part.interface));

  const std::vector<FlashRegion> regions = CfiRegionOrder(part);
  table[kRegionCount] = static_cast<std::uint8_t>(regions.size());
  std::size_t at = kRegions;
  for (const FlashRegion& region : regions) {
    Put16(table, at, static_cast<std::uint16_t>(region.block_count - 1));
    Put16(table, at + 2, static_cast<std::uint16_t>(region.block_bytes / kRegionSizeUnit));
    at += kRegionWords;
  }

  const std::size_t vendor = intel ? at : kAmdTable;
  Put16(table, kPrimaryTable, static_cast<std::uint16_t>(vendor));
  if (intel) {
    std::copy(std::begin(kIntelTableBody), std::end(kIntelTableBody), table.begin() + vendor);
  } else {
    std::copy(std::begin(kAmdTableBody), std::end(kAmdTableBody), table.begin() + vendor);
    table[vendor + kAmdBootFlag] = static_cast<std::uint8_t>(part.boot);
  }
  return table;
}

}  // namespace sim

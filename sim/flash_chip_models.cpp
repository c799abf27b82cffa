// The chip models --sim-flash chooses from, each from its data sheet's identifiers and block
// map, and the one place that makes a chip of a model.
#include <algorithm>

#include "sim/amd_flash_chip.h"
#include "sim/flash_chip.h"
#include "sim/flash_part.h"
#include "sim/intel_flash_chip.h"

namespace sim {
namespace {

constexpr std::uint32_t k64K = 0x10000;
constexpr std::uint32_t k32K = 0x8000;
constexpr std::uint32_t k16K = 0x4000;
constexpr std::uint32_t k8K = 0x2000;

constexpr std::uint16_t kMakerAmd = 0x0001;
constexpr std::uint16_t kMakerSt = 0x0020;
constexpr std::uint16_t kMakerIntel = 0x0089;

// The 29LV160/29LV800 boot-block maps: a 16 KB boot block at the boot end, two 8 KB parameter
// blocks and a 32 KB one, the rest 64 KB.
std::vector<FlashRegion> TopBoot(std::uint32_t main_blocks) {
  return {{k64K, main_blocks}, {k32K, 1}, {k8K, 2}, {k16K, 1}};
}
std::vector<FlashRegion> BottomBoot(std::uint32_t main_blocks) {
  return {{k16K, 1}, {k8K, 2}, {k32K, 1}, {k64K, main_blocks}};
}
// The 28F160C3T: eight 8 KB parameter blocks at the top, 64 KB below.
std::vector<FlashRegion> IntelTopBoot() {
  return {{k64K, 31}, {k8K, 8}};
}
// The 28F160C3B: the same blocks, the parameter blocks at the bottom.
std::vector<FlashRegion> IntelBottomBoot() {
  return {{k8K, 8}, {k64K, 31}};
}
// The Am29LV081B: sixteen uniform 64 KB sectors.
std::vector<FlashRegion> Uniform1Mb() {
  return {{k64K, 16}};
}
constexpr std::uint32_t kMainBlocks2Mb = 31;
constexpr std::uint32_t kMainBlocks1Mb = 15;

const std::vector<FlashPart>& Parts() {
  static const std::vector<FlashPart> parts = {
      {"amd16-top-2m", "AMD/JEDEC x16, 2 MB, top boot, CFI (Am29LV160DT)",
       FlashCommandSet::kAmdJedec, 2, FlashInterface::kX8X16, kMakerAmd, 0x22C4,
       FlashBootBlocks::kTop, true, TopBoot(kMainBlocks2Mb)},
      {"amd16-bottom-2m", "AMD/JEDEC x16, 2 MB, bottom boot, CFI (Am29LV160DB)",
       FlashCommandSet::kAmdJedec, 2, FlashInterface::kX8X16, kMakerAmd, 0x2249,
       FlashBootBlocks::kBottom, true, BottomBoot(kMainBlocks2Mb)},
      {"amd16-top-1m", "AMD/JEDEC x16, 1 MB, top boot, CFI (Am29LV800BT)",
       FlashCommandSet::kAmdJedec, 2, FlashInterface::kX8X16, kMakerAmd, 0x22DA,
       FlashBootBlocks::kTop, true, TopBoot(kMainBlocks1Mb)},
      {"amd16-bottom-1m", "AMD/JEDEC x16, 1 MB, bottom boot, CFI (Am29LV800BB)",
       FlashCommandSet::kAmdJedec, 2, FlashInterface::kX8X16, kMakerAmd, 0x225B,
       FlashBootBlocks::kBottom, true, BottomBoot(kMainBlocks1Mb)},
      {"amd8-2m", "AMD/JEDEC x8, 2 MB, top boot, CFI (M29W160ET byte mode)",
       FlashCommandSet::kAmdJedec, 1, FlashInterface::kX8X16, kMakerSt, 0x22C4,
       FlashBootBlocks::kTop, true, TopBoot(kMainBlocks2Mb)},
      // The C3 class lists its regions from address 0, has no chip erase and locks every block
      // at power-up.
      {"intel16-2m", "Intel/Sharp x16, 2 MB, top boot, CFI, locked (28F160C3T)",
       FlashCommandSet::kIntelSharp, 2, FlashInterface::kX16, kMakerIntel, 0x88C2,
       FlashBootBlocks::kTop, true, IntelTopBoot()},
      // An older part that ignores the CFI query: only its autoselect IDs tell what it is.
      {"nocfi-1m", "AMD/JEDEC x16, 1 MB, bottom boot, no CFI (IDs 0001/225B)",
       FlashCommandSet::kAmdJedec, 2, FlashInterface::kX8X16, kMakerAmd, 0x225B,
       FlashBootBlocks::kBottom, false, BottomBoot(kMainBlocks1Mb)},
      // A x8-only part: no BYTE# pin, so no A-1; its command addresses are byte addresses
      // 555/2AA, CFI at 55, query and autoselect byte n at byte n. Uniform sectors: the boot
      // flag says bottom, the list is in address order.
      {"amd8only-1m", "AMD/JEDEC x8 only, 1 MB, uniform, CFI (Am29LV081B)",
       FlashCommandSet::kAmdJedec, 1, FlashInterface::kX8, kMakerAmd, 0x0038,
       FlashBootBlocks::kBottom, true, Uniform1Mb()},
      {"intel16-bottom-2m", "Intel/Sharp x16, 2 MB, bottom boot, locked (28F160C3B)",
       FlashCommandSet::kIntelSharp, 2, FlashInterface::kX16, kMakerIntel, 0x88C3,
       FlashBootBlocks::kBottom, true, IntelBottomBoot()},
  };
  return parts;
}

}  // namespace

const std::vector<FlashChipModel>& FlashChipModels() {
  static const std::vector<FlashChipModel> models = [] {
    std::vector<FlashChipModel> list;
    for (const FlashPart& part : Parts()) list.push_back({part.name, part.description});
    return list;
  }();
  return models;
}

std::unique_ptr<FlashChip> FlashChip::Make(std::string_view name, FlashTimingPreset preset) {
  const std::vector<FlashPart>& parts = Parts();
  const auto part = std::find_if(parts.begin(), parts.end(),
                                 [name](const FlashPart& p) { return p.name == name; });
  if (part == parts.end()) return nullptr;
  if (part->command_set == FlashCommandSet::kIntelSharp) {
    return std::make_unique<IntelFlashChip>(*part, preset);
  }
  return std::make_unique<AmdFlashChip>(*part, preset);
}

}  // namespace sim

#include "flash/block_reader.h"

#include <algorithm>
#include <array>

#include "jtag/hex8.h"

namespace flash {
namespace {

enum class Rule {
  kOnce,     // the reference: one read, taken as it came
  kAgree,    // a dump: two reads in a row that agree
  kConfirm,  // a comparison: one read as expected, or two in a row that agree on a difference
};

constexpr int kPlannedReadsToAgree = 2;

// The reads of one block. Each goes into the buffer that does not hold the read before it, so
// that two reads in a row can be compared; the copy kept ends up in place.
class BlockReads {
 public:
  BlockReads(debuglink::DebugLink& link, std::uint32_t address, std::uint8_t* in_place)
      : link_(link), address_(address), in_place_(in_place) {}

  // One more read, with the bare acknowledge before it when `again`. Returns its length, 0 when
  // it failed.
  std::int32_t Read(bool again) {
    std::uint8_t* into = before_ == in_place_ ? spare_.data() : in_place_;
    const std::int32_t n =
        again ? link_.PeekBlockAgain(address_, into) : link_.PeekBlock(address_, into);
    const std::int32_t common = std::min(n, before_length_);
    agrees_ = n > 0 && before_length_ > 0 && std::equal(into, into + common, before_);
    kept_ = agrees_ ? common : n;
    answered_ = answered_ || n > 0;
    before_ = n > 0 ? into : nullptr;
    before_length_ = n;
    return n;
  }
  // The last read succeeded and holds the bytes of the one before over the length both gave.
  bool Agrees() const { return agrees_; }
  // The length to keep: the common one after an agreement, else the last read's.
  std::int32_t Kept() const { return kept_; }
  // The last read's bytes; null when it failed.
  const std::uint8_t* Last() const { return before_; }
  // Puts the last read's bytes in place. Two reads that agree need not: one of the two buffers
  // is the place.
  void KeepLast() {
    if (before_ != nullptr && before_ != in_place_) std::copy_n(before_, before_length_, in_place_);
  }
  // Some read of the block came back whole.
  bool Answered() const { return answered_; }

 private:
  debuglink::DebugLink& link_;
  std::uint32_t address_;
  std::uint8_t* in_place_;
  std::array<std::uint8_t, debuglink::kMaxBlock> spare_{};
  const std::uint8_t* before_ = nullptr;  // the last read's bytes, when it succeeded
  std::int32_t before_length_ = 0;
  std::int32_t kept_ = 0;
  bool agrees_ = false;
  bool answered_ = false;
};

struct BlockResult {
  std::int32_t length = 0;  // kept; 0 when the block could not be had
  bool read_again = false;
  ReadEnd failure = ReadEnd::kFailed;
};

BlockResult Failure(const BlockReads& reads) {
  return {0, true, reads.Answered() ? ReadEnd::kNoisy : ReadEnd::kFailed};
}

BlockResult ReadToAgree(BlockReads& reads) {
  for (int read = 0; read < kPlannedReadsToAgree + kExtraReadsToAgree; ++read) {
    // Only the planned second read after a first that came back is no read again.
    const bool again = read >= kPlannedReadsToAgree || (read == 1 && reads.Last() == nullptr);
    reads.Read(again);
    if (reads.Agrees()) return {reads.Kept(), read >= kPlannedReadsToAgree};
  }
  return Failure(reads);
}

BlockResult ReadToConfirm(BlockReads& reads, std::uint32_t offset, const BlockExpected& expected) {
  for (int read = 0; read < 1 + kExtraReadsToConfirm; ++read) {
    const std::int32_t n = reads.Read(read > 0);
    if (n > 0 && expected(offset, reads.Last(), static_cast<std::uint32_t>(n))) {
      reads.KeepLast();
      return {n, read > 0};
    }
    // The same difference twice in a row is the flash's, not the link's.
    if (reads.Agrees()) return {reads.Kept(), true};
  }
  return Failure(reads);
}

BlockResult ReadBlock(Rule rule, debuglink::DebugLink& link, std::uint32_t address,
                      std::uint8_t* in_place, std::uint32_t offset, const BlockExpected& expected) {
  if (rule == Rule::kOnce) return {link.PeekBlock(address, in_place), false};
  BlockReads reads(link, address, in_place);
  return rule == Rule::kAgree ? ReadToAgree(reads) : ReadToConfirm(reads, offset, expected);
}

}  // namespace

ReadEnd ReadBlocks(program::ProgramState& state, program::UserInterface& ui, std::uint32_t base,
                   std::uint32_t length, std::uint8_t* buffer, std::uint32_t& offset,
                   const BlockCheck& check, const BlockExpected& expected, BlockTally* tally) {
  // Chosen once for the whole loop.
  const Rule rule = state.link.Mode == debuglink::LinkMode::kExact ? Rule::kOnce
                    : expected                                     ? Rule::kConfirm
                                                                   : Rule::kAgree;
  offset = 0;
  BlockResult last{1};
  bool go_on = true;
  while (offset < length && last.length > 0 && go_on) {
    // Between two block reads the link is idle: the one safe place to stop.
    if (ui.StopRequested()) return ReadEnd::kStopped;
    const std::uint32_t start = offset;
    last = ReadBlock(rule, state.link, base + offset, buffer + offset, start, expected);
    offset += static_cast<std::uint32_t>(last.length);
    if (offset % kDisplayEvery == 0) {
      ui.SetAddressDisplay(jtag::Hex8(base + offset));
      ui.ProcessPendingEvents();
    }
    if (last.length <= 0) break;
    if (tally != nullptr) {
      ++tally->blocks;
      tally->read_again += last.read_again ? 1 : 0;
    }
    ui.ReportProgress(std::min(offset, length), length);
    if (check) go_on = check(start, static_cast<std::uint32_t>(last.length));
  }
  return last.length > 0 ? ReadEnd::kComplete : last.failure;
}

std::vector<std::uint8_t> FirstBlock(const std::uint8_t* buffer, std::uint32_t read) {
  const std::uint32_t n = std::min<std::uint32_t>(read, debuglink::kMaxBlock);
  return std::vector<std::uint8_t>(buffer, buffer + n);
}

}  // namespace flash

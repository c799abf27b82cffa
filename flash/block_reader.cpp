#include "flash/block_reader.h"

#include <algorithm>
#include <array>

#include "jtag/hex8.h"

namespace flash {
namespace {

enum class Rule {
  kOnce,     // the reference: one read, taken as it came
  kAgree,    // a dump: enough whole reads that gave the same bytes
  kConfirm,  // a comparison: one read as expected, or two whole reads with the same difference
};

constexpr int kCleanReadsToAgree = 2;    // what a dump costs a block on a quiet link
constexpr int kCleanReadsToConfirm = 1;  // and a comparison
constexpr int kWitnessesOfADifference = 2;

// The reads of one block and the copies they gave: each distinct copy once (the same length and
// bytes), with the number of whole reads that gave it.
class BlockReads {
 public:
  BlockReads(debuglink::DebugLink& link, std::uint32_t address) : link_(link), address_(address) {}

  // One more read; after one that failed it begins with the bare acknowledge. Returns its
  // copy's witnesses, 0 when it failed. Reads that give other bytes than an earlier one, and a
  // drain that finds what the read before it left on the link, mark the link noisy; that read
  // is then no witness.
  int Read() {
    const bool again = reads_ > 0 && last_ < 0;
    const std::int32_t n = again ? link_.PeekBlockAgain(address_, incoming_.data())
                                 : link_.PeekBlock(address_, incoming_.data());
    ++reads_;
    // The read before did not end where the host thought: its copy is no proof.
    if (link_.LastDrainFoundByte() && last_ >= 0)
      --copies_[static_cast<std::size_t>(last_)].witnesses;
    last_ = -1;
    if (n <= 0) return 0;
    answered_ = true;
    for (std::size_t c = 0; c < count_; ++c) {
      Copy& copy = copies_[c];
      if (copy.length != n ||
          !std::equal(incoming_.begin(), incoming_.begin() + n, copy.bytes.begin()))
        continue;
      last_ = static_cast<int>(c);
      return ++copy.witnesses;
    }
    if (count_ > 0) link_.NoteNoise();
    Copy& copy = copies_[count_];
    std::copy_n(incoming_.begin(), n, copy.bytes.begin());
    copy.length = n;
    copy.witnesses = 1;
    last_ = static_cast<int>(count_++);
    return 1;
  }
  int Reads() const { return reads_; }
  // The last read's bytes and length; only after a read that did not fail.
  const std::uint8_t* Last() const { return LastCopy().bytes.data(); }
  std::int32_t LastLength() const { return LastCopy().length; }
  // Puts the last read's copy in place; returns its length.
  std::int32_t KeepLast(std::uint8_t* in_place) const {
    std::copy_n(LastCopy().bytes.begin(), LastCopy().length, in_place);
    return LastCopy().length;
  }
  // Some read of the block came back whole.
  bool Answered() const { return answered_; }

 private:
  struct Copy {
    std::array<std::uint8_t, debuglink::kMaxBlock> bytes;
    std::int32_t length;
    int witnesses;
  };
  const Copy& LastCopy() const { return copies_[static_cast<std::size_t>(last_)]; }

  debuglink::DebugLink& link_;
  std::uint32_t address_;
  std::array<std::uint8_t, debuglink::kMaxBlock> incoming_;
  std::array<Copy, kMostReadsToAgree> copies_;  // a read gives at most one new copy
  std::size_t count_ = 0;
  int reads_ = 0;
  int last_ = -1;  // the last read's copy; -1 when it failed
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

BlockResult ReadToAgree(BlockReads& reads, std::uint8_t* in_place, debuglink::DebugLink& link) {
  while (reads.Reads() < kMostReadsToAgree) {
    const int witnesses = reads.Read();
    // Asked after each read: the first error on a cable raises the bar for its own block too.
    const int needed = link.NoiseSeen() ? kWitnessesNoisy : kWitnessesQuiet;
    if (witnesses >= needed) return {reads.KeepLast(in_place), reads.Reads() > kCleanReadsToAgree};
  }
  return Failure(reads);
}

BlockResult ReadToConfirm(BlockReads& reads, std::uint8_t* in_place, std::uint32_t offset,
                          const BlockExpected& expected) {
  while (reads.Reads() < kCleanReadsToConfirm + kExtraReadsToConfirm) {
    const int witnesses = reads.Read();
    if (witnesses == 0) continue;
    const bool again = reads.Reads() > kCleanReadsToConfirm;
    // The same difference twice is the flash's, not the link's.
    if (witnesses >= kWitnessesOfADifference ||
        expected(offset, reads.Last(), static_cast<std::uint32_t>(reads.LastLength())))
      return {reads.KeepLast(in_place), again};
  }
  return Failure(reads);
}

BlockResult ReadBlock(Rule rule, debuglink::DebugLink& link, std::uint32_t address,
                      std::uint8_t* in_place, std::uint32_t offset, const BlockExpected& expected) {
  if (rule == Rule::kOnce) return {link.PeekBlock(address, in_place), false};
  BlockReads reads(link, address);
  return rule == Rule::kAgree ? ReadToAgree(reads, in_place, link)
                              : ReadToConfirm(reads, in_place, offset, expected);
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

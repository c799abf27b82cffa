#include "cli/sim_setup.h"

#include <cerrno>

#include "files/dump_file.h"

namespace cli {
namespace {

// The board's reply lengths are its ReplyBlock values; the parser lets only kSimBlockSizes
// through, and the tests run each of them.
sim::ReplyBlock ReplyBlockOf(int size) {
  return static_cast<sim::ReplyBlock>(size);
}

sim::TdoFault TdoFaultOf(SimFault fault) {
  switch (fault) {
    case SimFault::kStuck0:
      return sim::TdoFault::kStuckLow;
    case SimFault::kStuck1:
      return sim::TdoFault::kStuckHigh;
    case SimFault::kNone:
      break;
  }
  return sim::TdoFault::kNone;
}

sim::FlashTimingPreset PresetOf(SimTiming timing) {
  return timing == SimTiming::kTypical ? sim::FlashTimingPreset::kTypical
                                       : sim::FlashTimingPreset::kFast;
}

// A board's state is its flash, its RAM and a few words; anything much larger is no state.
constexpr std::size_t kStateFileLimit = 4u << 20;

std::string Unusable(const std::string& path, const std::string& reason) {
  return "--sim-state: cannot use " + path + ": " + reason;
}

// The whole file, or an errno.
int ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes) {
  files::FileCalls& calls = files::SystemFileCalls();
  files::FileHandle file = files::kNoFile;
  if (const int error = calls.OpenForReading(path, true, file)) return error;
  std::uint8_t chunk[1 << 16];
  int error = 0;
  for (;;) {
    std::size_t n = 0;
    error = calls.Read(file, chunk, sizeof chunk, n);
    if (error == EINTR) continue;
    if (error != 0 || n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > kStateFileLimit) {
      error = EFBIG;
      break;
    }
  }
  calls.Close(file);
  return error;
}

}  // namespace

bool LoadBoardState(const std::string& path, sim::Board& board, std::string& why) {
  std::vector<std::uint8_t> bytes;
  if (const int error = ReadWhole(path, bytes); error == ENOENT) {
    // A new board, and the place to save it must be there.
    files::DumpFile check;
    if (check.Check(path)) return true;
    why = Unusable(path, check.Error());
    return false;
  } else if (error != 0) {
    why = Unusable(path, files::ErrorText(error));
    return false;
  }
  std::string reason;
  if (board.LoadState(bytes, reason)) return true;
  why = Unusable(path, reason);
  return false;
}

bool SaveBoardState(const std::string& path, const sim::Board& board, std::string& why) {
  const std::vector<std::uint8_t> state = board.SaveState();
  files::DumpFile file;
  if (file.Prepare(path) && file.Commit(state.data(), state.size())) return true;
  why = "--sim-state: cannot save the board to " + path + ": " + file.Error();
  return false;
}

void ConfigureSimBoards(const SimOptions& options, sim::SimBoards& boards) {
  boards.lpt1.SetReplyBlock(ReplyBlockOf(options.block_size));
  boards.lpt1.SetTdoFault(TdoFaultOf(options.fault));
  boards.lpt1.SetTdoBitErrors(options.tdo_errors_per_million, options.tdo_error_seed);
  boards.lpt1.SetTdiBitErrors(options.tdi_errors_per_billion, options.tdi_error_seed);
  const std::string_view chip =
      options.flash_chip.empty() ? boards.lpt1.Chip().Name() : options.flash_chip;
  boards.lpt1.UseFlashChip(chip, PresetOf(options.timing));
  if (options.stuck_cell) boards.lpt1.SetStuckFlashCell(*options.stuck_cell);
  if (options.stuck_block) boards.lpt1.SetStuckFlashBlock(*options.stuck_block);
}

}  // namespace cli

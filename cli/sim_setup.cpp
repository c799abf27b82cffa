#include "cli/sim_setup.h"

namespace cli {
namespace {

// Every block size the board can answer with; each one's value is its length in bytes.
constexpr sim::ReplyBlock kReplyBlocks[] = {sim::ReplyBlock::k256, sim::ReplyBlock::k252,
                                            sim::ReplyBlock::k64, sim::ReplyBlock::k4};

sim::ReplyBlock ReplyBlockOf(int size) {
  for (sim::ReplyBlock block : kReplyBlocks)
    if (static_cast<int>(block) == size) return block;
  return sim::ReplyBlock::k256;  // the parser lets no other size through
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

}  // namespace

void ConfigureSimBoards(const SimOptions& options, sim::SimBoards& boards) {
  boards.lpt1.SetReplyBlock(ReplyBlockOf(options.block_size));
  boards.lpt1.SetTdoFault(TdoFaultOf(options.fault));
  boards.lpt1.SetTdoBitErrors(options.tdo_errors_per_million, options.tdo_error_seed);
}

}  // namespace cli

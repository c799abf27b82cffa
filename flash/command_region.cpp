/*
 * Cuts the commanded region out of a flash window; offset 0 and length 0 give the whole window
 * back.
 */
#include "flash/command_region.h"

namespace flash {

program::FlashWindow CommandRegion(const program::FlashWindow& window,
                                   const program::CommandArgs& args) {
  const std::uint32_t rest = window.FlashSize - args.region_offset;
  return {window.FlashBase + args.region_offset,
          args.region_length != 0 ? args.region_length : rest};
}

}  // namespace flash

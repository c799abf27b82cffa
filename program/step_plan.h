// The one place that chooses how every front end runs each command: the link it runs on (and
// with it the read rule: the checked link proves every block it reads), the look at the flash
// before a write's first piece, the read-back after the write, and the pieces a write leaves
// out. The window and the command line differ only in what their users may set.
#pragma once

#include <cstdint>
#include <optional>

#include "link/debug_link.h"
#include "program/command.h"
#include "program/program_state.h"

namespace program {

// The commands, as the plan and the front ends tell them apart.
enum class CommandKind : std::uint8_t {
  kDetect,
  kConnect,
  kErase,
  kWrite,
  kRead,
  kVerify,
  kBlankCheck,
};

// What a user may set; everything else follows from it. The defaults are how both front ends
// run unless told otherwise.
struct StepSettings {
  // Every command runs on it, connect included. kChecked: short drains after a clean command,
  // and every block of a dump read until two reads agree.
  debuglink::LinkMode link = debuglink::LinkMode::kChecked;
  // A write reads back what it sent and compares (verify's lines). A proved write also looks
  // before its first piece whether the flash can take the image at all.
  bool read_back = true;
  // A write leaves out the pieces whose bytes are all 0xFF.
  bool skip_erased_pieces = true;
};

// The reference commands alone, access for access: the exact link, every piece sent, nothing
// looked at before a write or read back after it.
inline constexpr StepSettings kReferenceSteps{debuglink::LinkMode::kExact, false, false};

// The environment variable through which a window user goes back to the reference commands,
// for a cable on which the checked link misbehaves.
inline constexpr const char* kLinkVariable = "ZELVOK_LINK";
inline constexpr const char* kLinkExact = "exact";

// The window's settings for the value of kLinkVariable (null when it is not set): "exact", in
// any case, gives kReferenceSteps; anything else the defaults.
StepSettings WindowSettings(const char* link_variable);

// WindowSettings for the value in the environment now. A window reads it once, at start.
StepSettings WindowSettingsFromEnvironment();

// Chooses each command's steps from the settings and what ran before on the same program
// state. Only a write depends on that: its look is left out for an image within the window of
// an erase that succeeded since the last write, since the erase made sure of it.
class StepPlan {
 public:
  explicit StepPlan(StepSettings settings = {}) : settings_(settings) {}

  // Before a command of `kind`: sets the link's mode in `state` and the step fields of `args`
  // (skip_erased_pieces, check_erased, erased, read_back; the rest is left as the front end
  // set it).
  void Prepare(CommandKind kind, ProgramState& state, CommandArgs& args) const;

  // After that command, however it ended.
  void Ran(CommandKind kind, const Outcome& outcome);

  const StepSettings& Settings() const { return settings_; }

 private:
  StepSettings settings_;
  // The window of an erase that succeeded with no write since: it reads 0xFF throughout.
  std::optional<FlashWindow> erased_;
};

}  // namespace program

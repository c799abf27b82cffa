#include "program/step_plan.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace program {
namespace {

bool SameWordInAnyCase(const char* a, const char* b) {
  if (std::strlen(a) != std::strlen(b)) return false;
  for (; *a != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return true;
}

}  // namespace

StepSettings WindowSettings(const char* link_variable) {
  if (link_variable != nullptr && SameWordInAnyCase(link_variable, kLinkExact))
    return kReferenceSteps;
  return {};
}

StepSettings WindowSettingsFromEnvironment() {
  return WindowSettings(std::getenv(kLinkVariable));
}

void StepPlan::Prepare(CommandKind kind, ProgramState& state, CommandArgs& args) const {
  state.link.Mode = settings_.link;
  if (kind != CommandKind::kWrite) return;
  args.skip_erased_pieces = settings_.skip_erased_pieces;
  args.read_back = settings_.read_back;
  // NOR programming only clears bits: over flash nobody erased every piece would complete and
  // leave garbage. Only an erase since the last write, of the window written, makes the look
  // needless.
  args.check_erased = settings_.read_back;
  args.erased = erased_;
}

void StepPlan::Ran(CommandKind kind, const Outcome& outcome) {
  // A failed erase leaves the flash no less able to take an image than before: erasing only
  // sets bits. A write, however it ended, counts: one that sent a piece cleared some.
  if (kind == CommandKind::kErase && outcome.Done()) erased_ = outcome.window;
  if (kind == CommandKind::kWrite) erased_.reset();
}

}  // namespace program

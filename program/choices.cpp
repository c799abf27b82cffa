#include "program/choices.h"

namespace program {

FlashWindow ReadCapacityChoice(UserInterface& ui) {
  FlashWindow window;
  if (ui.Capacity1MbChecked()) window = WindowOf(Capacity::k1Mb);
  if (ui.Capacity2MbChecked()) window = WindowOf(Capacity::k2Mb);
  return window;
}

}  // namespace program

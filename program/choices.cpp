#include "program/choices.h"

namespace program {

FlashWindow ReadCapacityChoice(UserInterface& ui) {
  FlashWindow window;
  if (ui.Capacity1MbChecked()) window = {kFlashBase1Mb, kFlashSize1Mb};
  if (ui.Capacity2MbChecked()) window = {kFlashBase2Mb, kFlashSize2Mb};
  return window;
}

}  // namespace program

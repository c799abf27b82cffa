#include "app/program_shell.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>

#include "app/win32/tform1.h"
#include "jtag/tick_source.h"

namespace app {
namespace {

// The window takes no options but its own: Windows passes none to a window program.
constexpr ToolkitOptions kWin32Options{"", "",
                                       "The window is described in README.txt beside it.\n"};

}  // namespace

int RunProgram(const ProgramIdentity& program, int& argc, char** argv,
               port::LptPort::DriverFactory drivers, files::TrapImageSource trap_image,
               jtag::TickSource* ticks) {
  if (const std::optional<int> answered = AnswerOwnOption(program, argc, argv, kWin32Options))
    return *answered;
  if (const std::optional<std::string> unknown = FirstUnknownOption(argc, argv)) {
    std::fputs(UnknownOptionText(program, *unknown).c_str(), stderr);
    return kUsageErrorStatus;
  }
  // The status bar is comctl32's; the manifest makes it version 6, with the task dialog.
  INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&classes);
  jtag::SteadyTickSource steady_ticks;
  // Read once, here: ZELVOK_LINK=exact is the way back to the reference commands.
  TForm1 Form1(std::move(drivers), ticks != nullptr ? *ticks : steady_ticks, program.name,
               std::move(trap_image), program::WindowSettingsFromEnvironment());
  if (!Form1.Create(GetModuleHandleW(nullptr))) {
    std::fprintf(stderr, "%s: the system refused to make the window\n", program.name);
    return 1;
  }
  Form1.Show(SW_SHOWNORMAL);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab and the arrow keys move between the controls, as in a dialog.
    if (IsDialogMessageW(Form1.Handle(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace app

// The main window Form1 with the Win32 API and comctl32 only: every control of the form's
// table as a window of the system's own classes, wired to the commands through FormCommands.
// It holds no protocol logic; it runs one command at a time on the window's thread, and the
// message pump that read and write call is its user interface's ProcessPendingEvents.
#pragma once

#include <windows.h>

#include <array>

#include "app/form_commands.h"
#include "app/form_table.h"
#include "app/win32/form_user_interface.h"
#include "files/trap_image.h"
#include "jtag/tick_source.h"
#include "port/lpt_port.h"
#include "program/step_plan.h"

namespace app {

class TForm1 {
 public:
  // `ticks` must outlive the window; `program_name` names the program in its diagnostics. The
  // commands run with the steps of `steps`.
  TForm1(port::LptPort::DriverFactory drivers, jtag::TickSource& ticks, const char* program_name,
         files::TrapImageSource trap_image, program::StepSettings steps);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Makes the window, centred and hidden, and its controls, then runs FormCreate, which may
  // show the start-up error before the window is shown. False when the system refused a window.
  bool Create(HINSTANCE instance);
  void Show(int how);
  HWND Handle() const { return form_; }

  // The control named as in the form's table; null for a name it does not hold.
  HWND Control(const char* name) const;

  // The command handlers. A click while another command runs is ignored.
  void Button5Click() { RunCommand(FormCommand::kConnect); }
  void Button6Click() { RunCommand(FormCommand::kErase); }
  void Button7Click() { RunCommand(FormCommand::kWrite); }
  void Button8Click() { RunCommand(FormCommand::kRead); }

 private:
  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK GroupBoxProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  bool CreateControls(HINSTANCE instance);
  void FormCreate();
  void OnClick(int id);
  void RunCommand(FormCommand command);
  HFONT FontFor(const FormFont& font);

  FormCommands commands_;
  FormUserInterface ui_;
  HWND form_ = nullptr;
  std::array<HWND, kFormControls.size()> controls_{};
  std::array<HFONT, 4> fonts_{};      // the form's, the group boxes', Label1's and Memo1's
  WNDPROC group_box_proc_ = nullptr;  // the system's, under our forwarding
};

}  // namespace app

// What every toolkit's Form1 does behind its controls: FormCreate, the four command handlers,
// FormClose, and the rule that keeps to one command at a time. Read and write let the window
// handle its messages while they run, so a click or a close can arrive in the middle of them;
// here a second command is ignored and a close waits until the running command has ended.
#pragma once

#include "app/form_table.h"
#include "files/trap_image.h"
#include "jtag/tick_source.h"
#include "port/lpt_port.h"
#include "program/program_state.h"
#include "program/step_plan.h"
#include "program/user_interface.h"

namespace app {

class FormCommands {
 public:
  // `ticks` must outlive this object; connect loads its trap image from `trap_image`. The
  // commands run with the steps of `steps`: the command line's defaults, or the reference link
  // and commands alone (ZELVOK_LINK=exact).
  FormCommands(port::LptPort::DriverFactory drivers, jtag::TickSource& ticks,
               files::TrapImageSource trap_image, program::StepSettings steps = {});

  // FormCreate: start values and port access. False when the port could not be had: the
  // error dialog has been shown through `ui`, and the toolkit disables kCommandButtons.
  bool FormCreate(program::UserInterface& ui);

  // The click handler of `command` (kNone: nothing). Ignored while another command runs or
  // after FormClose. A failure inside the command is its log lines; nothing is thrown.
  void Click(FormCommand command, program::UserInterface& ui);

  // The window was asked to close: true when it may close now (FormClose has run). False while
  // a command runs; the close is then owed, and CloseOwed says so once that command has ended.
  bool CloseRequested();
  // True once after a command that a close waited for has ended: the toolkit closes the window
  // then (and CloseRequested runs FormClose).
  bool CloseOwed();

  // FormClose: releases the target and the port; runs once, whatever asks for it.
  void FormClose();

 private:
  program::ProgramState state_;
  program::StepPlan plan_;
  bool command_running_ = false;
  bool close_owed_ = false;  // a close came while a command ran
  bool shut_down_ = false;   // FormClose has run
};

}  // namespace app

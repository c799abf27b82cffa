// The main window Form1: every control of the tool, wired to the commands below app/. The
// window holds no protocol logic; it runs one command at a time on its own thread.
#pragma once

#include <QWidget>

#include "app/form_commands.h"
#include "app/qt/dialogs.h"
#include "app/qt/form_user_interface.h"
#include "jtag/tick_source.h"
#include "port/lpt_port.h"
#include "program/step_plan.h"

class QCloseEvent;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace app {

class TForm1 final : public QWidget {
  Q_OBJECT

 public:
  // Builds the controls and runs FormCreate, which may show the start-up error through
  // `dialogs` before the window is shown. `ticks` and `dialogs` must outlive the window.
  // Connect loads its trap image from `trap_image`; the commands run with the steps of `steps`.
  TForm1(port::LptPort::DriverFactory drivers, jtag::TickSource& ticks, Dialogs& dialogs,
         files::TrapImageSource trap_image = files::SearchedTrapImage(),
         program::StepSettings steps = {}, QWidget* parent = nullptr);
  ~TForm1() override;

  // The controls, owned by the window; the names and the children's object names match.
  QGroupBox* GroupBox1 = nullptr;
  QRadioButton* F1 = nullptr;
  QRadioButton* F2 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QRadioButton* L1 = nullptr;
  QRadioButton* L2 = nullptr;
  QPushButton* Button5 = nullptr;
  QPushButton* Button1 = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QPushButton* Button8 = nullptr;
  QPushButton* Button7 = nullptr;
  QPushButton* Button6 = nullptr;
  QLabel* Label1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QStatusBar* pasek = nullptr;
  QLabel* Image1 = nullptr;

  // The command handlers. A click while another command runs is ignored.
  void Button5Click();  // connect
  void Button6Click();  // erase
  void Button7Click();  // write
  void Button8Click();  // read

 protected:
  // FormClose; while a command runs the close is put off until the command has ended.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void ConnectHandlers();
  void CentreOnScreen();
  void FormCreate();
  void RunCommand(FormCommand command);

  FormCommands commands_;
  FormUserInterface ui_;
};

}  // namespace app

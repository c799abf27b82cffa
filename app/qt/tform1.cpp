#include "app/qt/tform1.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace app {

TForm1::TForm1(port::LptPort::DriverFactory drivers, jtag::TickSource& ticks, Dialogs& dialogs,
               files::TrapImageSource trap_image, program::StepSettings steps, QWidget* parent)
    : QWidget(parent),
      commands_(std::move(drivers), ticks, std::move(trap_image), steps),
      ui_(*this, dialogs) {
  CreateControls();
  ConnectHandlers();
  CentreOnScreen();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::ConnectHandlers() {
  // Button1 stays unconnected: its click changes nothing.
  connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
  connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
  connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
}

void TForm1::CentreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  setGeometry(
      QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
}

void TForm1::FormCreate() {
  if (commands_.FormCreate(ui_)) return;
  // Without port access no command could do anything; the choices and the log stay usable.
  for (QPushButton* button : {Button5, Button6, Button7, Button8}) button->setEnabled(false);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // FormClose runs here; while a command runs the close waits for its end.
  if (commands_.CloseRequested())
    event->accept();
  else
    event->ignore();
}

void TForm1::RunCommand(FormCommand command) {
  commands_.Click(command, ui_);
  if (commands_.CloseOwed()) close();
}

void TForm1::Button5Click() {
  RunCommand(FormCommand::kConnect);
}

void TForm1::Button6Click() {
  RunCommand(FormCommand::kErase);
}

void TForm1::Button7Click() {
  RunCommand(FormCommand::kWrite);
}

void TForm1::Button8Click() {
  RunCommand(FormCommand::kRead);
}

}  // namespace app

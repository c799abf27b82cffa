#include "app/tform1.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "board/connect.h"
#include "flash/flash_erase.h"
#include "flash/flash_read.h"
#include "flash/flash_write.h"
#include "program/command_guard.h"

namespace app {

TForm1::TForm1(port::LptPort::DriverFactory drivers, jtag::TickSource& ticks, Dialogs& dialogs,
               files::TrapImageSource trap_image, QWidget* parent)
    : QWidget(parent), state_(std::move(drivers), ticks), ui_(*this, dialogs) {
  state_.trap_image = std::move(trap_image);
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
  if (program::StartUp(state_, ui_)) return;
  // Without port access no command could do anything; the choices and the log stay usable.
  for (QPushButton* button : {Button5, Button6, Button7, Button8}) button->setEnabled(false);
}

void TForm1::FormClose() {
  if (shut_down_) return;
  shut_down_ = true;
  program::ShutDown(state_);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (command_running_) {
    // Releasing TRST and the port under a running read would cut the link beneath it.
    close_deferred_ = true;
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TForm1::RunCommand(const std::function<program::Outcome()>& command) {
  // Read and write let events in while they run; a second command would share their link.
  if (command_running_ || shut_down_) return;
  command_running_ = true;
  // A buffer that cannot be had ends the command with a line; the window stays.
  program::RunGuarded(ui_, command);
  command_running_ = false;
  if (close_deferred_) {
    close_deferred_ = false;
    close();
  }
}

void TForm1::Button5Click() {
  RunCommand([this] { return board::Connect(state_, ui_); });
}

void TForm1::Button6Click() {
  RunCommand([this] { return flash::EraseFlash(state_, ui_); });
}

void TForm1::Button7Click() {
  RunCommand([this] { return flash::WriteFlash(state_, ui_); });
}

void TForm1::Button8Click() {
  RunCommand([this] { return flash::ReadFlash(state_, ui_); });
}

}  // namespace app

#include "app/program_shell.h"

#include <QApplication>

#include "app/dialogs.h"
#include "app/tform1.h"
#include "jtag/tick_source.h"

namespace app {

void PrepareApplication() {
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
}

int RunProgram(int& argc, char** argv, port::LptPort::DriverFactory drivers,
               target::TrapImageSource trap_image) {
  QApplication application(argc, argv);
  PrepareApplication();
  jtag::SteadyTickSource ticks;
  QtDialogs dialogs;
  TForm1 Form1(std::move(drivers), ticks, dialogs, std::move(trap_image));
  Form1.show();
  return QApplication::exec();
}

}  // namespace app

#include "app/program_shell.h"

#include <QApplication>
#include <cstdio>

#include "app/dialogs.h"
#include "app/tform1.h"
#include "jtag/tick_source.h"

namespace app {

void PrepareApplication() {
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
}

int RunProgram(const ProgramIdentity& program, int& argc, char** argv,
               port::LptPort::DriverFactory drivers, files::TrapImageSource trap_image) {
  switch (FindOwnOption(argc, argv)) {
    case OwnOption::kHelp:
      std::fputs(HelpText(program).c_str(), stdout);
      return 0;
    case OwnOption::kVersion:
      std::fputs(VersionText(program).c_str(), stdout);
      return 0;
    case OwnOption::kNone:
      break;
  }
  // Only Qt knows every option it and its platform plugin take, so the check waits for it.
  QApplication application(argc, argv);
  if (const std::optional<std::string> unknown = FirstUnknownOption(argc, argv)) {
    std::fputs(UnknownOptionText(program, *unknown).c_str(), stderr);
    return kUsageErrorStatus;
  }
  PrepareApplication();
  jtag::SteadyTickSource ticks;
  QtDialogs dialogs;
  TForm1 Form1(std::move(drivers), ticks, dialogs, std::move(trap_image));
  Form1.show();
  return QApplication::exec();
}

}  // namespace app

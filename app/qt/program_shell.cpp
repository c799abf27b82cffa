#include "app/program_shell.h"
#include "app/qt/qt_application.h"

#include <QApplication>
#include <cstdio>

#include "app/qt/dialogs.h"
#include "app/qt/tform1.h"
#include "jtag/tick_source.h"
#include "program/step_plan.h"

namespace app {
namespace {

constexpr ToolkitOptions kQtOptions{
    "[QT-OPTION]...",
    "It takes no options of its own besides --help and --version; Qt's own options,\n"
    "such as '-platform offscreen' or '-style fusion', go to Qt.\n",
    "The window is described in 'man zelvok-jtag'.\n"};

}  // namespace

void PrepareApplication() {
  QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
}

int RunProgram(const ProgramIdentity& program, int& argc, char** argv,
               port::LptPort::DriverFactory drivers, files::TrapImageSource trap_image,
               jtag::TickSource* ticks) {
  if (const std::optional<int> answered = AnswerOwnOption(program, argc, argv, kQtOptions))
    return *answered;
  // Only Qt knows every option it and its platform plugin take, so the check waits for it.
  QApplication application(argc, argv);
  if (const std::optional<std::string> unknown = FirstUnknownOption(argc, argv)) {
    std::fputs(UnknownOptionText(program, *unknown).c_str(), stderr);
    return kUsageErrorStatus;
  }
  PrepareApplication();
  jtag::SteadyTickSource steady_ticks;
  QtDialogs dialogs;
  // Read once, here: ZELVOK_LINK=exact is the way back to the reference commands.
  TForm1 Form1(std::move(drivers), ticks != nullptr ? *ticks : steady_ticks, dialogs,
               std::move(trap_image), program::WindowSettingsFromEnvironment());
  Form1.show();
  return QApplication::exec();
}

}  // namespace app

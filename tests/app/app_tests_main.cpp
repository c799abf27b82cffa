// Runs every window suite headless; the exit code counts the failed test functions.
#include <QApplication>

#include "tests/app/suites.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // A test closes windows; that must not end a loop a later test runs (a modal dialog's).
  QApplication::setQuitOnLastWindowClosed(false);
  int failed = 0;
  for (auto* suite : {&app_tests::RunWindowLayoutTests, &app_tests::RunFormUserInterfaceTests,
                      &app_tests::RunPortChoiceTests, &app_tests::RunCommandTests,
                      &app_tests::RunDialogTests, &app_tests::RunWindowProofTests})
    failed += suite(argc, argv);
  return failed;
}

// The window test suites, run one after the other by the test executable.
#pragma once

namespace app_tests {

int RunWindowLayoutTests(int argc, char** argv);
int RunFormUserInterfaceTests(int argc, char** argv);
int RunPortChoiceTests(int argc, char** argv);
int RunCommandTests(int argc, char** argv);
int RunDialogTests(int argc, char** argv);
int RunWindowProofTests(int argc, char** argv);

}  // namespace app_tests

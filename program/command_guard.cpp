#include "program/command_guard.h"

#include <new>
#include <stdexcept>

#include "program/log_lines.h"

namespace program {
namespace {

Outcome EndedBy(UserInterface& ui, Failure kind, const std::string& line, const char* what) {
  ui.AppendLog(line);
  ui.AppendLog(kLogSeparator);
  Outcome outcome = Failed(kind);
  outcome.detail = what;
  return outcome;
}

}  // namespace

Outcome RunGuarded(UserInterface& ui, const std::function<Outcome()>& command) {
  try {
    return command();
  } catch (const std::bad_alloc& e) {
    return EndedBy(ui, Failure::kOutOfMemory, kLogOutOfMemory, e.what());
  } catch (const std::length_error& e) {  // a buffer larger than the library can make
    return EndedBy(ui, Failure::kOutOfMemory, kLogOutOfMemory, e.what());
  } catch (const std::exception& e) {
    return EndedBy(ui, Failure::kInternalError, kLogInternalErrorPrefix + std::string(e.what()),
                   e.what());
  }
}

}  // namespace program

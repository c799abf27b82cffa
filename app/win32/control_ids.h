// The Win32 form's control identifiers: the control's place in the form's table, from
// kFirstControlId on. Whatever reads the window from outside (the test probe) finds a control's
// name in the table by the identifier GetDlgCtrlID gives.
#pragma once

#include <cstddef>

namespace app {

inline constexpr int kFirstControlId = 100;

constexpr int ControlId(std::size_t table_index) {
  return kFirstControlId + static_cast<int>(table_index);
}

}  // namespace app

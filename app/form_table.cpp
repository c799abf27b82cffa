#include "app/form_table.h"

#include <string_view>

namespace app {

const FormControl* FindFormControl(const char* name) {
  for (const FormControl& control : kFormControls)
    if (std::string_view(control.name) == name) return &control;
  return nullptr;
}

}  // namespace app

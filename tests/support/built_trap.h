// The project's trap handler as this build assembled it (bin/trap.bin, with its layout in
// trap/trap_layout.h): what the tests have connect load into the simulated board, whose CPU
// runs it.
#pragma once

#include <cstdint>

#include "board/trap_interface.h"
#include "files/trap_image.h"
#include "trap/trap_layout.h"

namespace testing_support {

inline constexpr const char* kBuiltTrapPath = ZELVOK_TRAP_BIN;

// The built image, named trap.bin in the log, as the window names the file.
inline files::TrapImageSource BuiltTrapImage() {
  return files::TrapImageAs(files::kTrapFileName, kBuiltTrapPath);
}

// The workspace pointer connect gives it, where its mailbox lies.
inline constexpr std::uint32_t kBuiltTrapWptr = board::TrapStartWptr(trap_layout::kImageSize);

}  // namespace testing_support

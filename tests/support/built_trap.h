// The project's trap handler as this build assembled it (bin/trap.bin, with its layout in
// trap/trap_layout.h): what the tests have connect load into the simulated board, whose CPU
// runs it.
#pragma once

#include <cstdint>
#include <string>

#include "board/trap_interface.h"
#include "files/executable_directory.h"
#include "files/trap_image.h"
#include "trap/trap_layout.h"

namespace testing_support {

inline constexpr const char* kBuiltTrapPath = ZELVOK_TRAP_BIN;

// Where a program of this build finds that image beside itself, in the system's own spelling
// (under wine a drive letter and backslashes): what its log lines name.
inline std::string BuiltTrapBesideTheProgram() {
  return files::ExecutableDirectory() + files::kTrapFileName;
}

// The built image, named trap.bin in the log, as the window names the file.
inline files::TrapImageSource BuiltTrapImage() {
  return files::TrapImageAs(files::kTrapFileName, kBuiltTrapPath);
}

// The workspace pointer connect gives it, where its mailbox lies.
inline constexpr std::uint32_t kBuiltTrapWptr = board::TrapStartWptr(trap_layout::kImageSize);

}  // namespace testing_support

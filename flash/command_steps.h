// What the flash commands (erase, write, read, verify, blank check) share: their first steps,
// their last line, their file dialog and the lines they report files and blocks with.
#pragma once

#include <cstdint>
#include <string>

#include "target/program_state.h"

namespace flash {

inline constexpr const char* kLogCpuOk = "CPU OK";
inline constexpr const char* kLogCpuMissing = "CPU Yok ";
constexpr std::uint32_t kCpuCheckAddress = 0x3000;  // any answer proves a live debug link

// The preamble, the JTAG start, the debug register and the CPU check with its line ("CPU OK",
// or "CPU Yok " and the separator). False when the command must end; `result` then says how.
bool BeginFlashCommand(target::ProgramState& state, target::UserInterface& ui,
                       target::CommandResult& result);

// Logs the separator and returns `result`.
target::CommandResult EndWith(target::UserInterface& ui, target::CommandResult result);

// Raw images, in the directory of the tool's executable, with "bin" added to a bare name.
target::FileDialogDescription ImageFileDialog();

// "File " + name + "  fail": a file that could not be opened, read or written.
std::string FileFailLine(const std::string& name);

// "ADR Okunamadi[" + hex8(address) + "]": a block read failed at address.
std::string ReadFailLine(std::uint32_t address);

}  // namespace flash

// What the flash commands (erase, write, read, verify, blank check) share: their first steps,
// their last line, their file choice and the lines they report files and blocks with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "files/image_input.h"
#include "flash/block_reader.h"
#include "program/choices.h"
#include "program/command.h"
#include "program/log_lines.h"
#include "program/program_state.h"
#include "program/user_interface.h"

namespace flash {

// The preamble, the JTAG start, the debug register and the CPU check with its line ("CPU OK",
// or "CPU Yok " and the separator), then, on the checked link, the look at the trap handler
// (board::LookBeforeCommand: the separator and kHandlerBusy while our handler still works for
// an earlier run). False when the command must end; `result` then says how.
bool BeginFlashCommand(program::ProgramState& state, program::UserInterface& ui,
                       program::Outcome& result);

// Logs the separator and returns `result`.
program::Outcome EndWith(program::UserInterface& ui, program::Outcome result);

// Raw images, in the directory of the tool's executable, with "bin" added to a bare name.
program::FileDialogDescription ImageFileDialog();

// The command's file: the one it was given, else the user's choice in the save or open
// dialog; nothing when the user cancelled.
enum class FileUse { kSave, kOpen };
std::optional<std::string> ChooseImageFile(program::UserInterface& ui,
                                           const program::CommandArgs& args, FileUse use);

// "ADR Okunamadi[" + hex8(address) + "]": a block read failed at address.
std::string ReadFailLine(std::uint32_t address);

// "File " + name + " LEN[" + hex8(length) + "] > Flash LEN[" + hex8(size) + "]": an image
// longer than the flash window.
std::string TooLongLine(const std::string& name, std::uint64_t length, std::uint32_t size);

// Opens the image `name` (or args.image, when given) for the write or verify command and
// refuses one longer than `flash_size`: beyond the window its bytes would go to the trap's own
// RAM. False with the line that says why (and the system's reason for a file that cannot be
// opened) and `why`.
bool OpenImageWithin(program::UserInterface& ui, const std::string& name,
                     const program::CommandArgs& args, std::uint32_t flash_size,
                     files::ImageInput& input, program::Outcome& why);

// The opening that write and verify share: the file (given, or chosen in the open dialog), the
// window (given, or the capacity taken once the file is chosen) and of it the region that `args`
// name (the whole window unless they name one) into `window`, the image opened and refused when
// longer than that. False when the command must end: `result` is then its outcome, with its
// lines and the separator logged.
bool OpenCommandImage(program::UserInterface& ui, const program::CommandArgs& args,
                      std::string& file, program::FlashWindow& window, files::ImageInput& input,
                      program::Outcome& result);

// How a read loop that did not complete ends the command: stopped at base + offset, or a block
// read failed there, or its reads never agreed (the read's line for both). Nothing for a
// complete loop.
std::optional<program::Outcome> UnlessReadComplete(program::UserInterface& ui, ReadEnd end,
                                                   std::uint32_t base, std::uint32_t offset);

// The read loop's counts into the outcome of a command that got to its verdict.
void Tally(program::Outcome& outcome, const BlockTally& tally);

// A file that could not be read (kImageUnreadable) or written (kDumpUnwritable): the system's
// reason `error`, then FileFailLine. Returns the failure.
program::Outcome ReportFileFailure(program::UserInterface& ui, program::Failure kind,
                                   const std::string& name, const std::string& error);

// ReportFileFailure of an image that could not be read.
program::Outcome ReportUnreadable(program::UserInterface& ui, const std::string& name,
                                  const files::ImageInput& input);

// A block read failed at `address`: its line, and the failure.
program::Outcome ReportReadFailed(program::UserInterface& ui, std::uint32_t address);

}  // namespace flash

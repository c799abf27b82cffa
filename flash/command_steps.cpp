/*
 * Carries a flash command from its first contact with the board to its closing separator line.
 * BeginFlashCommand brings up the link and checks the CPU, OpenCommandImage settles the file, the
 * region and the image, and UnlessReadComplete turns the end of a read loop into an outcome. The
 * Report functions and OpenImageWithin log their own lines without the separator, which EndWith
 * adds. When BeginFlashCommand or OpenCommandImage returns false the closing is done, so `result`
 * can be returned as it is.
 */
#include "flash/command_steps.h"

#include "board/our_handler.h"
#include "files/executable_directory.h"
#include "flash/command_region.h"
#include "jtag/hex8.h"
#include "link/single_reads.h"
#include "program/log_lines.h"
#include "program/shell.h"

namespace flash {
using program::kLogCpuMissing;
using program::kLogCpuOk;

using program::Failed;
using program::Failure;
using program::Outcome;

bool BeginFlashCommand(program::ProgramState& state, program::UserInterface& ui, Outcome& result) {
  // The one exit here without the separator: this function has logged nothing yet.
  if (!program::CommonPreamble(state, ui)) {
    result = program::NotStarted();
    return false;
  }
  state.tap.JtagInit(ui);
  state.tap.EnterDebugDR();
  // The word's value is not looked at; that the read succeeds is the whole proof of a CPU.
  std::uint32_t ignored = 0;
  if (!debuglink::ReadWordAgainOnFailure(state.link, program::kCpuCheckAddress, ignored)) {
    ui.AppendLog(kLogCpuMissing);
    result = EndWith(ui, Failed(Failure::kNoCpu));
    return false;
  }
  ui.AppendLog(kLogCpuOk);
  // Our handler still at work for an earlier run: its flash is neither here nor there yet.
  if (Outcome why; !board::LookBeforeCommand(state, why)) {
    result = EndWith(ui, why);
    return false;
  }
  return true;
}

Outcome EndWith(program::UserInterface& ui, Outcome result) {
  ui.AppendLog(program::kLogSeparator);
  return result;
}

program::FileDialogDescription ImageFileDialog() {
  program::FileDialogDescription dialog;
  dialog.filters = {{"BIN files (*.bin)", "*.bin"}, {"All files (*.*)", "*.*"}};
  dialog.initial_directory = files::ExecutableDirectory();
  dialog.default_extension = "bin";
  return dialog;
}

std::optional<std::string> ChooseImageFile(program::UserInterface& ui,
                                           const program::CommandArgs& args, FileUse use) {
  if (args.file) return args.file;
  return use == FileUse::kSave ? ui.ChooseSaveFile(ImageFileDialog())
                               : ui.ChooseOpenFile(ImageFileDialog());
}

std::string ReadFailLine(std::uint32_t address) {
  return "ADR Okunamadi[" + jtag::Hex8(address) + "]";
}

std::string TooLongLine(const std::string& name, std::uint64_t length, std::uint32_t size) {
  // A length beyond 32 bits shows its low digits; it is refused all the same.
  return "File " + name + " LEN[" + jtag::Hex8(static_cast<std::uint32_t>(length)) +
         "] > Flash LEN[" + jtag::Hex8(size) + "]";
}

Outcome ReportFileFailure(program::UserInterface& ui, Failure kind, const std::string& name,
                          const std::string& error) {
  // Any kind but kDumpUnwritable is worded as a failed read.
  const char* verb = kind == Failure::kDumpUnwritable ? "cannot write " : "cannot read ";
  ui.ReportSystemError(verb + name + ": " + error);
  ui.AppendLog(program::FileFailLine(name));
  Outcome why = Failed(kind);
  why.file = name;
  why.detail = error;
  return why;
}

Outcome ReportUnreadable(program::UserInterface& ui, const std::string& name,
                         const files::ImageInput& input) {
  return ReportFileFailure(ui, Failure::kImageUnreadable, name, input.Error());
}

bool OpenCommandImage(program::UserInterface& ui, const program::CommandArgs& args,
                      std::string& file, program::FlashWindow& window, files::ImageInput& input,
                      Outcome& result) {
  const auto chosen = ChooseImageFile(ui, args, FileUse::kOpen);
  if (!chosen) {
    result = EndWith(ui, program::Cancelled());
    return false;
  }
  file = *chosen;
  // The image is measured against the region, not the whole window: region_offset 0xF0000 with
  // length 0 in a 1 MB window at 0x7FF00000 leaves 0x10000 bytes from 0x7FFF0000.
  window = CommandRegion(args.window ? *args.window : program::ReadCapacityChoice(ui), args);
  if (OpenImageWithin(ui, file, args, window.FlashSize, input, result)) return true;
  result = EndWith(ui, result);
  return false;
}

// `offset` counts the bytes read whole, so base + offset is where the unfinished block starts:
// base 0x7FF00000 and offset 0x200 give 0x7FF00200.
std::optional<Outcome> UnlessReadComplete(program::UserInterface& ui, ReadEnd end,
                                          std::uint32_t base, std::uint32_t offset) {
  switch (end) {
    case ReadEnd::kComplete:
      return std::nullopt;
    case ReadEnd::kStopped:
      // A stop is no read failure, so it logs no address line.
      return program::Stopped(base + offset, offset);
    case ReadEnd::kNoisy: {
      // The log says what it says of any block that could not be read.
      Outcome why = ReportReadFailed(ui, base + offset);
      why.failure = Failure::kLinkNoisy;
      return why;
    }
    case ReadEnd::kFailed:
      break;
  }
  return ReportReadFailed(ui, base + offset);
}

// Sets the counts instead of adding to them: a second call replaces the first loop's tally.
void Tally(Outcome& outcome, const BlockTally& tally) {
  outcome.blocks_read = tally.blocks;
  outcome.blocks_read_again = tally.read_again;
}

Outcome ReportReadFailed(program::UserInterface& ui, std::uint32_t address) {
  ui.AppendLog(ReadFailLine(address));
  Outcome why = Failed(Failure::kReadFailed);
  why.address = address;
  return why;
}

bool OpenImageWithin(program::UserInterface& ui, const std::string& name,
                     const program::CommandArgs& args, std::uint32_t flash_size,
                     files::ImageInput& input, Outcome& why) {
  // With args.image, `name` is not opened; it only labels the log lines and the outcome.
  const bool opened = args.image ? input.OpenBytes(args.image) : input.Open(name);
  // A lock that cannot be had is reported like a file that cannot be opened. It comes before the
  // length check, so the length is taken with the lock held.
  if (!opened || !input.LockAgainstWriters()) {
    why = ReportUnreadable(ui, name, input);
    return false;
  }
  // An image as long as the region or shorter passes, so success does not mean that it fills the
  // window.
  if (input.Length() > flash_size) {
    ui.AppendLog(TooLongLine(name, input.Length(), flash_size));
    why = Failed(Failure::kImageTooLong);
    why.file = name;
    why.count = input.Length();
    why.value = flash_size;
    return false;
  }
  return true;
}

}  // namespace flash

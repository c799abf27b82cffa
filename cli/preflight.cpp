#include "cli/preflight.h"

#include <set>
#include <utility>
#include <vector>

#include "cli/region.h"
#include "files/dump_file.h"
#include "program/choices.h"

namespace cli {
namespace {

constexpr const char* kUntouched = "; the board was not touched";

std::string Refuse(const CommandEntry& command, const std::string& why) {
  return std::string(command.name) + ": " + why + kUntouched;
}

// What an image is for, in the words of the refusal.
const char* Purpose(const CommandEntry& command) {
  return command.id == CommandId::kVerify ? "nothing to compare" : "nothing to write";
}

std::string TooLong(const std::string& what, std::uint64_t length, const CliOptions& options) {
  return what + " holds " + std::to_string(length) + " bytes, more than the " +
         ImageLimitName(options);
}

bool CheckImage(const CommandEntry& command, const std::string& name, const CliOptions& options,
                const StandardStreams& streams, PreparedInputs& prepared,
                const std::set<std::string>& dumped, std::string& refusal) {
  // verify compares from the region's start (write is never given one): not past its end.
  const std::uint32_t window = RegionOf(options).FlashSize;
  // A read before it on the line replaces this file with a dump of the window: whatever is on
  // the disk now (nothing, or a longer file) is not what the command will find. The command
  // opens and checks it when it runs, after the read.
  if (name != kStandardStream && dumped.count(files::DumpDestination(name)) > 0) return true;
  if (name == kStandardStream) {
    if (streams.input_closed) {
      refusal = Refuse(command, "standard input is closed");
      return false;
    }
    // Read once: `write - verify -` compares the flash with the very bytes it wrote.
    if (!prepared.standard_input) prepared.standard_input = ReadImageStream(streams.input, window);
    const files::ImageBytes& image = *prepared.standard_input;
    if (!image.error.empty()) {
      refusal = Refuse(command, "cannot read standard input: " + image.error);
    } else if (image.bytes.empty()) {
      refusal = Refuse(command, std::string("standard input: empty: ") + Purpose(command));
    } else if (image.bytes.size() > window) {
      // Only the window and a byte were read: how much more there was is not known.
      refusal = Refuse(command, "standard input holds more than the " + ImageLimitName(options));
    }
    return refusal.empty();
  }
  files::ImageInput input;
  if (!input.Open(name) || !input.LockAgainstWriters()) {
    refusal = Refuse(command, "cannot read " + name + ": " + input.Error());
  } else if (input.Length() == 0) {
    refusal = Refuse(command, name + ": empty: " + Purpose(command));
  } else if (input.Length() > window) {
    refusal = Refuse(command, TooLong(name, input.Length(), options));
  }
  return refusal.empty();
}

bool CheckDump(const CommandEntry& command, std::size_t index, const std::string& name,
               const StandardStreams& streams, PreparedInputs& prepared,
               std::set<std::string>& dumped, std::string& refusal) {
  if (name == kStandardStream) {
    if (streams.output_closed) {
      refusal = Refuse(command, "standard output is closed");
    } else if (files::SystemFileCalls().IsTerminal(streams.output)) {
      refusal = Refuse(command, "standard output is a terminal: redirect it to a file or a pipe");
    }
    return refusal.empty();
  }
  // What the path is comes first: a pipe or a device among the kernel's own files is refused
  // like any file there.
  files::DumpFile dump;
  if (!dump.Check(name)) {
    refusal = Refuse(command, "cannot write " + name + ": " + dump.Error());
    return false;
  }
  if (files::IsDumpStream(name)) {
    std::string why;
    files::FileCalls& calls = files::SystemFileCalls();
    const files::FileHandle stream = files::OpenDumpStream(name, why);
    if (stream != files::kNoFile && calls.IsTerminal(stream)) {
      calls.Close(stream);
      why = "it is a terminal: redirect it to a file or a pipe";
    } else if (stream != files::kNoFile) {
      prepared.KeepDumpStream(index, stream);
      return true;
    }
    refusal = Refuse(command, "cannot write " + name + ": " + why);
    return false;
  }
  // A file, replaced whole by the dump: what a later command of the line may read.
  dumped.insert(files::DumpDestination(name));
  return true;
}

// The trap image, found and read whole: connect would otherwise halt the CPU and clear its RAM
// before it even looked for the file.
bool CheckTrapImage(const CommandEntry& command, files::TrapImageSource& source,
                    PreparedInputs& prepared, std::string& refusal) {
  const std::string path = source.locate(source.name);
  // Bytes the source holds already are not looked for anywhere.
  if (source.preloaded) {
    prepared.trap_path = path;
    return true;
  }
  files::TrapImageRead read = files::ReadTrapImage(path);
  if (!read.ok) {
    refusal = Refuse(command, files::TrapImageProblem(source, source.name, path, read.error));
    return false;
  }
  if (read.bytes.empty()) {
    refusal = Refuse(command, "the trap image " + path + " is empty: it is no trap handler");
    return false;
  }
  prepared.trap_path = path;
  source.preloaded = std::make_shared<const std::vector<std::uint8_t>>(std::move(read.bytes));
  return true;
}

}  // namespace

bool CheckInputs(const CliOptions& options, const StandardStreams& streams,
                 files::TrapImageSource& trap, PreparedInputs& prepared, std::string& refusal) {
  bool trap_checked = false;
  std::set<std::string> dumped;  // the files earlier reads of the line write
  for (std::size_t index = 0; index < options.commands.size(); ++index) {
    const CommandCall& call = options.commands[index];
    const CommandEntry& command = *call.command;
    if (command.needs_trap_image && !trap_checked) {
      if (!CheckTrapImage(command, trap, prepared, refusal)) return false;
      trap_checked = true;
    }
    switch (command.file) {
      case FileRole::kImage:
        if (!CheckImage(command, call.arguments.front(), options, streams, prepared, dumped,
                        refusal))
          return false;
        break;
      case FileRole::kDump:
        if (!CheckDump(command, index, call.arguments.front(), streams, prepared, dumped, refusal))
          return false;
        break;
      case FileRole::kNone:
        break;
    }
  }
  return true;
}

PreparedInputs::~PreparedInputs() {
  for (const auto& [index, stream] : dump_streams_) files::SystemFileCalls().Close(stream);
}

files::FileHandle PreparedInputs::DumpStream(std::size_t index) const {
  const auto found = dump_streams_.find(index);
  return found == dump_streams_.end() ? files::kNoFile : found->second;
}

void PreparedInputs::CloseDumpStream(std::size_t index) {
  const auto found = dump_streams_.find(index);
  if (found == dump_streams_.end()) return;
  files::SystemFileCalls().Close(found->second);
  dump_streams_.erase(found);
}

std::uint32_t WindowSize(const CliOptions& options) {
  return program::WindowOf(options.capacity).FlashSize;
}

}  // namespace cli

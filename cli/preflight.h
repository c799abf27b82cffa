// Every file the command line names, checked before the port is opened: a run that refuses a
// file only after `erase` has already cost the user the board's contents. What a command
// takes comes from its row in the command table.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "cli/cli_options.h"
#include "cli/standard_streams.h"
#include "files/image_input.h"
#include "files/trap_image.h"

namespace cli {

// What the checks found and keep for the commands.
class PreparedInputs {
 public:
  PreparedInputs() = default;
  ~PreparedInputs();  // closes the streams still open
  PreparedInputs(const PreparedInputs&) = delete;
  PreparedInputs& operator=(const PreparedInputs&) = delete;

  // The image on standard input, read whole once, when a command takes "-" for an image.
  std::shared_ptr<const files::ImageBytes> standard_input;
  // The trap image read, when a command loads one.
  std::string trap_path;

  // The character device or pipe that the dump of command `index` goes to, opened here: a
  // pipe is opened once, since opening and closing it would tell its reader the dump ended.
  // kNoFile for none.
  files::FileHandle DumpStream(std::size_t index) const;
  // Closes that stream, once its command is over: its reader then sees the end.
  void CloseDumpStream(std::size_t index);
  void KeepDumpStream(std::size_t index, files::FileHandle stream) {
    dump_streams_[index] = stream;
  }

 private:
  std::map<std::size_t, files::FileHandle> dump_streams_;
};

// The flash window of the command line's --size.
std::uint32_t WindowSize(const CliOptions& options);

// Checks, in the order of the commands: each image of write and verify (a regular file that can
// be read and is not locked by a writer, or "-", whose bytes are read here whole; not empty;
// not longer than the window; a file that a read before it on the line writes passes, since
// the read replaces it with a dump of the window, and its command opens it when it runs), each
// destination of read (a file whose directory can take it, or a character device or pipe that
// opens for writing and is no terminal, kept open; nothing in procfs, sysfs or another of the
// kernel's own file systems; "-" an open standard output that is no terminal), and, for the
// first command that loads one, the trap image (found and read whole into `trap`'s preloaded
// bytes; not empty; shorter than kTrapImageLimit). Nothing is written or created.
// False with the one reason line in `refusal` ("COMMAND: ..."), naming the file.
bool CheckInputs(const CliOptions& options, const StandardStreams& streams,
                 files::TrapImageSource& trap, PreparedInputs& prepared, std::string& refusal);

}  // namespace cli

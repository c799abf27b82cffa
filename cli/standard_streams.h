// The standard streams as the commands use them for "-": the dump of `read -` goes to the
// output, the image of `write -` and `verify -` comes from the input.
#pragma once

#include <cstdint>
#include <memory>

#include "files/file_calls.h"
#include "files/image_input.h"

namespace cli {

struct StandardStreams {
  files::FileHandle input = files::StandardHandle(files::StandardStream::kInput);
  files::FileHandle output = files::StandardHandle(files::StandardStream::kOutput);
  // Closed when the program started (now open on /dev/null): "-" cannot stand for them.
  bool input_closed = false;
  bool output_closed = false;
};

// The first thing the program does: each of descriptors 0, 1 and 2 that is closed is opened on
// /dev/null (NUL), so that nothing the program opens later (a dump, the claimed port) can become
// a standard descriptor and receive what is meant for stdout, and each is put in binary mode.
// Says which were closed.
StandardStreams TakeStandardStreams();

// Reads `fd` to its end, but never more than `limit` + 1 bytes: an image longer than the flash
// window is refused all the same, and an endless stream must not fill the memory. An error,
// and a terminal (which would wait for typing), are given as the image's error.
std::shared_ptr<const files::ImageBytes> ReadImageStream(
    files::FileHandle stream, std::uint32_t limit,
    files::FileCalls& calls = files::SystemFileCalls());

}  // namespace cli

#include "cli/standard_streams.h"

#include <cerrno>

namespace cli {

StandardStreams TakeStandardStreams() {
  StandardStreams streams;
  // In order: a closed stream's null device then takes exactly its place.
  streams.input = target::TakeStandardStream(target::StandardStream::kInput, streams.input_closed);
  streams.output =
      target::TakeStandardStream(target::StandardStream::kOutput, streams.output_closed);
  bool error_closed = false;
  target::TakeStandardStream(target::StandardStream::kError, error_closed);
  return streams;
}

std::shared_ptr<const target::ImageBytes> ReadImageStream(target::FileHandle stream,
                                                          std::uint32_t limit,
                                                          target::FileCalls& calls) {
  auto image = std::make_shared<target::ImageBytes>();
  if (calls.IsTerminal(stream)) {
    image->error = "standard input is a terminal: give the image with '< FILE' or a pipe";
    return image;
  }
  const std::size_t room = std::size_t{limit} + 1;
  image->bytes.resize(room);
  std::size_t got = 0;
  while (got < room) {
    std::size_t n = 0;
    const int error = calls.Read(stream, image->bytes.data() + got, room - got, n);
    if (error == EINTR) continue;
    if (error != 0) {
      image->error = target::ErrorText(error);
      image->bytes.clear();
      return image;
    }
    if (n == 0) break;
    got += n;
  }
  image->bytes.resize(got);
  return image;
}

}  // namespace cli

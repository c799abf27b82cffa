#include "cli/standard_streams.h"

#include <cerrno>

namespace cli {

StandardStreams TakeStandardStreams() {
  StandardStreams streams;
  // In order: a closed stream's null device then takes exactly its place.
  streams.input = files::TakeStandardStream(files::StandardStream::kInput, streams.input_closed);
  streams.output = files::TakeStandardStream(files::StandardStream::kOutput, streams.output_closed);
  bool error_closed = false;
  files::TakeStandardStream(files::StandardStream::kError, error_closed);
  return streams;
}

std::shared_ptr<const files::ImageBytes> ReadImageStream(files::FileHandle stream,
                                                         std::uint32_t limit,
                                                         files::FileCalls& calls) {
  auto image = std::make_shared<files::ImageBytes>();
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
      image->error = files::ErrorText(error);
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

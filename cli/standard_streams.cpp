#include "cli/standard_streams.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace cli {
namespace {

inline constexpr const char* kNullDevice = "/dev/null";

// True when `fd` was closed and is now open on /dev/null.
bool ReopenWhenClosed(int fd) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  // The lowest free descriptor is `fd` itself: those below it are open by now.
  const int opened = ::open(kNullDevice, O_RDWR);
  if (opened >= 0 && opened != fd) {
    ::dup2(opened, fd);
    ::close(opened);
  }
  return true;
}

}  // namespace

StandardStreams TakeStandardStreams() {
  StandardStreams streams;
  streams.input_closed = ReopenWhenClosed(STDIN_FILENO);
  streams.output_closed = ReopenWhenClosed(STDOUT_FILENO);
  ReopenWhenClosed(STDERR_FILENO);
  return streams;
}

std::shared_ptr<const target::ImageBytes> ReadImageStream(int fd, std::uint32_t limit) {
  auto image = std::make_shared<target::ImageBytes>();
  if (::isatty(fd) == 1) {
    image->error = "standard input is a terminal: give the image with '< FILE' or a pipe";
    return image;
  }
  const std::size_t room = std::size_t{limit} + 1;
  image->bytes.resize(room);
  std::size_t got = 0;
  while (got < room) {
    const ssize_t n = ::read(fd, image->bytes.data() + got, room - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      image->error = std::strerror(errno);
      image->bytes.clear();
      return image;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  image->bytes.resize(got);
  return image;
}

}  // namespace cli

#include "port/linux/io_permission.h"

#include <cerrno>
#include <cstring>

#include "port/failure_reason.h"

namespace port {
namespace {

std::string IoplText() {
  return "iopl " + std::to_string(kIoplAllPorts);
}

}  // namespace

int IoPermission::Grant(std::uint16_t from, std::uint16_t count, std::string& refused) {
  Drop();
  int error = os_.Ioperm(from, count, true);
  if (error == 0) {
    means_ = Means::kIoperm;
  } else if (error == EINVAL && unsigned{from} + count > kIopermReach) {
    error = os_.Iopl(kIoplAllPorts);
    if (error == 0) {
      means_ = Means::kIopl;
    } else {
      refused =
          IoplText() + " for " + PortRangeHex(from, count) + " refused: " + std::strerror(error);
      return error;
    }
  } else {
    refused = "ioperm on " + PortRangeHex(from, count) + " refused: " + std::strerror(error);
    return error;
  }
  from_ = from;
  count_ = count;
  return 0;
}

bool IoPermission::Drop() {
  const Means held = means_;
  means_ = Means::kNone;
  switch (held) {
    case Means::kIoperm:
      return os_.Ioperm(from_, count_, false) == 0;
    case Means::kIopl:
      return os_.Iopl(kIoplNone) == 0;
    case Means::kNone:
      break;
  }
  return true;
}

std::string IoPermission::MeansText() const {
  switch (means_) {
    case Means::kIoperm:
      return "ioperm";
    case Means::kIopl:
      return IoplText();
    case Means::kNone:
      break;
  }
  return {};
}

}  // namespace port

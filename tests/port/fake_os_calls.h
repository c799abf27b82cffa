// System calls for driver tests: every call is recorded as a line ("open /dev/parport0",
// "claim 100", "ioperm 0x378 3 on", "iopl 3", "read /proc/.../base-addr", "stat /dev/..."),
// each can be made to fail with a chosen errno, and what is still open or granted is kept so
// that tests can see what a driver left behind. The direct data path it makes records each
// instruction instead of running it, and notes any that this thread would not have been allowed to
// run.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "port/failure_reason.h"
#include "port/linux/io_permission.h"
#include "port/os_calls.h"

namespace port_testing {

class FakeOsCalls final : public port::OsCalls {
 public:
  // Failures to inject: errno values, 0 for success.
  std::map<std::string, int> open_error;  // by device path
  int lock_error = 0;
  int claim_error = 0;
  int release_error = 0;
  int close_error = 0;
  std::map<std::uint16_t, int> grant_error;  // ioperm(from, ..., on) by `from`
  std::map<std::uint16_t, int> drop_error;   // ioperm(from, ..., off) by `from`
  std::map<int, int> iopl_error;             // iopl(level) by `level`
  // The text files there are, by path; reading any other path fails with ENOENT.
  std::map<std::string, std::string> text_files;
  std::uint8_t status_register = 0x78;  // what a direct status read returns

  std::vector<std::string> calls;
  std::set<int> open_fds;
  std::set<std::uint16_t> granted_ports;
  int io_level = port::kIoplNone;
  // The instructions of the direct data paths made here, in order: "outb 0xE800=5",
  // "inb 0xE801"; one run without permission for its port ends in " NOT PERMITTED".
  std::vector<std::string> instructions;

  int OpenReadWrite(const std::string& path, int& fd) override {
    calls.push_back("open " + path);
    if (const int error = ErrorFor(open_error, path)) return error;
    fd = next_fd_++;
    open_fds.insert(fd);
    return 0;
  }
  int LockExclusive(int fd) override {
    calls.push_back("lock " + std::to_string(fd));
    return lock_error;
  }
  int ClaimPort(int fd, std::chrono::milliseconds) override {
    calls.push_back("claim " + std::to_string(fd));
    return claim_error;
  }
  int ReleasePort(int fd) override {
    calls.push_back("release " + std::to_string(fd));
    return release_error;
  }
  int CloseFd(int fd) override {
    calls.push_back("close " + std::to_string(fd));
    open_fds.erase(fd);
    return close_error;
  }
  // A device node is there unless opening it says it is not.
  int Exists(const std::string& path) override {
    calls.push_back("stat " + path);
    return ErrorFor(open_error, path) == ENOENT ? ENOENT : 0;
  }
  int Ioperm(std::uint16_t from, std::uint16_t count, bool turn_on) override {
    calls.push_back("ioperm " + port::PortHex(from) + " " + std::to_string(count) +
                    (turn_on ? " on" : " off"));
    if (const int error = ErrorFor(turn_on ? grant_error : drop_error, from)) return error;
    for (unsigned p = from; p < unsigned{from} + count; ++p) {
      if (turn_on) {
        granted_ports.insert(static_cast<std::uint16_t>(p));
      } else {
        granted_ports.erase(static_cast<std::uint16_t>(p));
      }
    }
    return 0;
  }
  int Iopl(int level) override {
    calls.push_back("iopl " + std::to_string(level));
    if (const int error = ErrorFor(iopl_error, level)) return error;
    io_level = level;
    return 0;
  }
  int ReadTextFile(const std::string& path, std::string& text) override {
    calls.push_back("read " + path);
    const auto found = text_files.find(path);
    if (found == text_files.end()) return ENOENT;
    text = found->second;
    return 0;
  }
  // The ppdev data path of `fd`: "PPWDATA 100=5", "PPRSTATUS 100" among the instructions; on
  // a descriptor that is not open, " NOT OPEN".
  std::unique_ptr<port::PortRegisters> MakePpdevRegisters(int fd) override {
    return std::make_unique<RecordedIoctls>(*this, fd);
  }
  std::unique_ptr<port::PortRegisters> MakeDirectRegisters(std::uint16_t data,
                                                           std::uint16_t status) override {
    return std::make_unique<RecordedInstructions>(*this, data, status);
  }

  // Whether this thread could reach `port` with an in or out instruction now.
  bool Permitted(std::uint16_t port) const {
    return io_level == port::kIoplAllPorts || granted_ports.count(port) != 0;
  }

 private:
  class RecordedIoctls final : public port::PortRegisters {
   public:
    RecordedIoctls(FakeOsCalls& os, int fd) : os_(os), fd_(fd) {}
    void Out(std::uint16_t, std::uint8_t value) override {
      Note("PPWDATA " + std::to_string(fd_) + "=" + std::to_string(value));
    }
    std::uint8_t In(std::uint16_t) override {
      Note("PPRSTATUS " + std::to_string(fd_));
      return os_.status_register;
    }

   private:
    void Note(std::string line) {
      if (os_.open_fds.count(fd_) == 0) line += " NOT OPEN";
      os_.instructions.push_back(std::move(line));
    }
    FakeOsCalls& os_;
    int fd_;
  };

  class RecordedInstructions final : public port::PortRegisters {
   public:
    RecordedInstructions(FakeOsCalls& os, std::uint16_t data, std::uint16_t status)
        : os_(os), data_(data), status_(status) {}
    void Out(std::uint16_t, std::uint8_t value) override {
      Note("outb " + port::PortHex(data_) + "=" + std::to_string(value), data_);
    }
    std::uint8_t In(std::uint16_t) override {
      Note("inb " + port::PortHex(status_), status_);
      return os_.status_register;
    }

   private:
    void Note(std::string line, std::uint16_t port) {
      if (!os_.Permitted(port)) line += " NOT PERMITTED";
      os_.instructions.push_back(std::move(line));
    }
    FakeOsCalls& os_;
    std::uint16_t data_;
    std::uint16_t status_;
  };

  template <typename Key>
  static int ErrorFor(const std::map<Key, int>& errors, const Key& key) {
    const auto found = errors.find(key);
    return found == errors.end() ? 0 : found->second;
  }

  int next_fd_ = 100;  // far from the descriptors the test program itself has open
};

}  // namespace port_testing

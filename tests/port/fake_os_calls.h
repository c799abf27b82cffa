// System calls for driver tests: every call is recorded as a line ("open /dev/parport0",
// "claim 100", "ioperm 0x378 3 on"), each can be made to fail with a chosen errno, and what is
// still open or granted is kept so that tests can see what a driver left behind.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "port/failure_reason.h"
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

  std::vector<std::string> calls;
  std::set<int> open_fds;
  std::set<std::uint16_t> granted_ports;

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
  int ClaimPort(int fd) override {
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

 private:
  template <typename Key>
  static int ErrorFor(const std::map<Key, int>& errors, const Key& key) {
    const auto found = errors.find(key);
    return found == errors.end() ? 0 : found->second;
  }

  int next_fd_ = 100;  // far from the descriptors the test program itself has open
};

}  // namespace port_testing

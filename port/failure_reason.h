// The texts with which a driver says why it could not obtain access, one line for stderr each:
// what was tried on which device or range, the system's error text, and what the user can do.
#pragma once

#include <cstdint>
#include <string>

namespace port {

// what + ": " + the system's error text for `error` + "; " + remedy.
std::string FailureReason(const std::string& what, int error, const std::string& remedy);

// An I/O address as "0x" and at least three upper-case hex digits: "0x378".
std::string PortHex(std::uint16_t port);

// The `count` ports from `from` on, first and last: "0x378-0x37A". `count` is at least 1.
std::string PortRangeHex(std::uint16_t from, std::uint16_t count);

}  // namespace port

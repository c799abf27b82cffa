// The PC's two parallel ports as this tool knows them, one row each: what the user calls the
// port, where its data register sits on an ISA PC, the ppdev device that claims it, and the
// kernel's procfs files that say where its registers really are and who holds it now. Linux
// numbers its ports in the order it found them (parport0 first), so the row's device and files
// belong together; the usual base is only what a port without those files is assumed at.
#pragma once

#include <array>
#include <cstdint>

namespace port {

struct LptEntry {
  const char* name;            // "LPT1"
  std::uint16_t usual_base;    // data register of an on-board port: 0x378
  const char* device;          // its ppdev device
  const char* base_addr_file;  // the registers' base, in decimal, and the ECP block's
  const char* holder_file;     // the name of the device that has claimed it, or "none"
};

inline constexpr LptEntry kLpt1{"LPT1", 0x378, "/dev/parport0",
                                "/proc/sys/dev/parport/parport0/base-addr",
                                "/proc/sys/dev/parport/parport0/devices/active"};
inline constexpr LptEntry kLpt2{"LPT2", 0x278, "/dev/parport1",
                                "/proc/sys/dev/parport/parport1/base-addr",
                                "/proc/sys/dev/parport/parport1/devices/active"};
inline constexpr std::array<LptEntry, 2> kLptTable{kLpt1, kLpt2};

constexpr std::uint16_t kLpt1Base = kLpt1.usual_base;  // LPT1 data register
constexpr std::uint16_t kLpt2Base = kLpt2.usual_base;  // LPT2 data register

// The row of the port whose usual data register is `usual_base`, or null for any other address.
const LptEntry* FindLpt(std::uint16_t usual_base);

}  // namespace port

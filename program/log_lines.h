// The lines the commands share in the log and in the error dialogs, word for word.
#pragma once

#include <cstdint>
#include <string>

namespace program {

inline constexpr const char* kErrorNoPortAtStart = "parelel port tanimlanamadi kontrol et";
inline constexpr const char* kErrorPortNotReady = "LPT Baglanamadi!...                  ";
inline constexpr const char* kLogSeparator = "---------------------";

// "File " + name + "  fail": a file that could not be opened, read or written.
std::string FileFailLine(const std::string& name);

// "ADR YAZILAMADI[" + hex8(address) + "]=" + hex8(value): a word write the target did not
// acknowledge.
std::string WriteFailLine(std::uint32_t address, std::uint32_t value);

}  // namespace program

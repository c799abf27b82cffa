// --offset and --length: a part of the flash window for read, verify and blank-check, such as
// a boot block or a settings area, read in seconds instead of the whole chip in minutes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "program/choices.h"

namespace cli {

constexpr std::uint32_t kRegionAlign = 4;  // the debug link reads whole words

// A byte count as --offset and --length take it: decimal, or hex after 0x, with an optional K
// (1024) or M (1048576) in either case ("64K", "0x10000", "1M"). Nothing for any other text
// or a count beyond 32 bits.
std::optional<std::uint32_t> ParseByteCount(std::string_view text);

// The flash window of the line's --size.
program::FlashWindow WindowOf(const CliOptions& options);

// True when --offset or --length was given.
bool HasRegion(const CliOptions& options);

// The part of the window the commands that take a region cover: base + offset, and the length
// (without --length: up to the window's end). The whole window without either option.
program::FlashWindow RegionOf(const CliOptions& options);

// Whether `id` covers only the region: read, verify and blank-check do.
bool TakesRegion(CommandId id);

// Empty when the line's region is one its commands can take: both numbers multiples of 4, the
// length at least 4, the region inside the window, and no write or erase on the line (both
// cover the whole window). Else the usage error, naming the window's bounds.
std::string RegionError(const CliOptions& options);

// "7FF10000..7FF1FFFF": the first and the last address of `window`.
std::string Bounds(const program::FlashWindow& window);

// What an image on the line may not be longer than, for a refusal: "65536-byte flash window
// (--size)", or "65536-byte region 7FF10000..7FF1FFFF (--offset, --length)".
std::string ImageLimitName(const CliOptions& options);

// For -v: "region 7FF10000..7FF1FFFF: 65536 bytes from offset 0x10000 of the window
// 7FF00000..7FFFFFFF".
std::string RegionNote(const CliOptions& options);

}  // namespace cli

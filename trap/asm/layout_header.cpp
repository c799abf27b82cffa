#include "trap/asm/layout_header.h"

#include <cstdio>

namespace st20asm {
namespace {

std::string Constant(std::string_view name, std::uint32_t value) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(value));
  return "inline constexpr std::uint32_t " + std::string(name) + " = " + hex + ";\n";
}

}  // namespace

std::string LayoutHeader(const Assembly& assembly, std::string_view source_name) {
  std::string text = "// Made by st20asm from " + std::string(source_name) +
                     ": do not edit.\n"
                     "// A label's value is its offset from the image's start (the load address),\n"
                     "// a symbol of .equ its value.\n"
                     "#pragma once\n\n#include <cstdint>\n\nnamespace trap_layout {\n\n";
  for (const Export& e : assembly.exports) text += Constant(e.name, e.value);
  text += Constant("kImageSize", static_cast<std::uint32_t>(assembly.image.size()));
  text += "\n}  // namespace trap_layout\n";
  return text;
}

}  // namespace st20asm

// st20asm SOURCE OUT.bin OUT_HEADER.h: assembles SOURCE into the image and the header of its
// exports. Exit 0 on success; on a fault every diagnostic on stderr, exit 1, and neither
// output is left behind, so that a build never goes on with a stale image.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "trap/asm/assembler.h"
#include "trap/asm/layout_header.h"

namespace {

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Rewritten only when the bytes change: what includes the header is not rebuilt for nothing.
bool WriteIfChanged(const std::filesystem::path& path, const std::string& bytes) {
  if (ReadFile(path) == bytes) return true;
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "Usage: st20asm SOURCE OUT.bin OUT_HEADER.h\n";
    return 2;
  }
  const std::filesystem::path source_path = argv[1];
  const std::filesystem::path image_path = argv[2];
  const std::filesystem::path header_path = argv[3];
  const auto refuse = [&image_path, &header_path]() {
    std::error_code ignored;
    std::filesystem::remove(image_path, ignored);
    std::filesystem::remove(header_path, ignored);
    return 1;
  };

  const auto source = ReadFile(source_path);
  if (!source) {
    std::cerr << "st20asm: cannot read " << source_path.string() << "\n";
    return refuse();
  }
  const st20asm::Assembly assembly = st20asm::Assemble(*source);
  for (const st20asm::Diagnostic& diagnostic : assembly.errors) {
    std::cerr << st20asm::FormatDiagnostic(source_path.string(), diagnostic) << "\n";
  }
  if (!assembly.ok()) return refuse();

  const std::string image(assembly.image.begin(), assembly.image.end());
  const std::string header = st20asm::LayoutHeader(assembly, source_path.filename().string());
  if (!WriteIfChanged(image_path, image) || !WriteIfChanged(header_path, header)) {
    std::cerr << "st20asm: cannot write " << image_path.string() << " or " << header_path.string()
              << "\n";
    return refuse();
  }
  return 0;
}

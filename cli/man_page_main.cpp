// Writes zelvok-jtag-cli's man page from its template, with the option paragraphs made from
// the program's own option table, so that the page and --help cannot drift apart.
//   zelvok-cli-man TEMPLATE OUTPUT
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/help_text.h"

namespace {

constexpr const char* kMarker = "==options-from-the-table==";
constexpr const char* kPlacesMarker = "==trap-places-from-the-search==";
constexpr const char* kEnvironmentMarker = "==trap-environment-from-the-search==";
constexpr int kUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "zelvok-cli-man: usage: zelvok-cli-man TEMPLATE OUTPUT\n";
    return kUsage;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "zelvok-cli-man: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream page;
  bool replaced = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find(kMarker) != std::string::npos) {
      page << cli::ManPageOptions();
      replaced = true;
    } else if (line.find(kPlacesMarker) != std::string::npos) {
      page << cli::ManPageTrapPlaces();
    } else if (line.find(kEnvironmentMarker) != std::string::npos) {
      page << cli::ManPageTrapEnvironment();
    } else {
      page << line << '\n';
    }
  }
  if (!replaced) {
    std::cerr << "zelvok-cli-man: " << argv[1] << " has no line with " << kMarker << "\n";
    return 1;
  }
  std::ofstream out(argv[2]);
  out << page.str();
  return out.good() ? 0 : 1;
}

// What the command line says of itself: the usage text of --help and the man page's generated
// parts, all made from the option table and the program's own numbers, so that they cannot
// drift apart. The trap.bin places are those of the system given: the program's own by default.
#pragma once

#include <cstddef>
#include <string>

#include "files/file_calls.h"

namespace cli {

constexpr std::size_t kHelpWidth = 80;  // columns of the usage text

// The usage text, within kHelpWidth columns, ending with a newline.
std::string UsageText(files::PathStyle style = files::SystemPathStyle());

// The man page's list of options, in roff: one .TP paragraph per row of the option table.
std::string ManPageOptions();

// Where trap.bin is looked for, in one sentence.
std::string TrapPlaces(files::PathStyle style);

// The man page's list of the trap.bin places and its paragraphs on the variables they come
// from, in roff.
std::string ManPageTrapPlaces(files::PathStyle style = files::SystemPathStyle());
std::string ManPageTrapEnvironment(files::PathStyle style = files::SystemPathStyle());

}  // namespace cli

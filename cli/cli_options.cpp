/*
 * Turns the argument words into a ParsedLine: an action, a run with its options and commands, or a
 * usage error. The table kOptions drives it: ParseCommandLine builds getopt_long's input from the
 * rows, maps each returned code back to its row and calls that row's apply function, which stores
 * the value or refuses it. Other words are gathered on the way and split into commands after the
 * scan, when the checks that need the whole line also run. The scan uses getopt's global
 * variables, so two calls must not overlap.
 */
#include "cli/cli_options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

#include "cli/option_table.h"
#include "cli/region.h"
#include "cli/sim_models.h"

namespace cli {
namespace {

// A completion wait with a limit of 0 would report failure without a single read, so 0 and
// negative numbers are refused.
constexpr int kMinPollLimit = 1;
// getopt_long's code for the option in row i of the table: above every short option's char.
constexpr int kLongOptionBase = 0x100;

// The kind is a template parameter so that each action gets a plain function with the signature
// the table's rows share. It changes nothing but `kind`, which ParseCommandLine picks out of a
// scratch line.
template <ParsedLine::Kind kind>
bool Action(ParsedLine& line, std::string_view) {
  line.kind = kind;
  return true;
}

// Option values are words of the table's: taken in any case (LPT1, 2MB).
std::string Lower(std::string_view value) {
  std::string lower(value);
  // std::tolower is undefined for a negative value other than EOF, which a plain char above 0x7F
  // can be; hence the step through unsigned char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Stores only a word it knows; any other leaves the option as it was and returns false, which the
// caller turns into the usage error. Given twice, the later value wins. ApplySize, ApplyFault and
// ApplySimTiming follow the same pattern, so a new word must go into both the assignment and the
// return line.
bool ApplyPort(ParsedLine& line, std::string_view value) {
  const std::string v = Lower(value);
  if (v == "lpt1") line.options.port = PortChoice::kLpt1;
  if (v == "lpt2") line.options.port = PortChoice::kLpt2;
  return v == "lpt1" || v == "lpt2";
}

bool ApplySize(ParsedLine& line, std::string_view value) {
  // 1M and 2M, also as the window writes them (2MB), in any case.
  const std::string v = Lower(value);
  if (v == "1m" || v == "1mb") line.options.capacity = CapacityChoice::k1Mb;
  if (v == "2m" || v == "2mb") line.options.capacity = CapacityChoice::k2Mb;
  return v == "1m" || v == "1mb" || v == "2m" || v == "2mb";
}

bool ApplyFault(ParsedLine& line, std::string_view value) {
  const std::string v = Lower(value);
  if (v == "stuck0") line.options.sim.fault = SimFault::kStuck0;
  if (v == "stuck1") line.options.sim.fault = SimFault::kStuck1;
  return v == "stuck0" || v == "stuck1";
}

bool ApplyBlock(ParsedLine& line, std::string_view value) {
  for (int size : kSimBlockSizes) {
    // Compares text, not numbers: a listed size matches only in its plain decimal spelling, so a
    // leading zero or a plus sign is refused.
    if (value == std::to_string(size)) {
      line.options.sim.block_size = size;
      return true;
    }
  }
  return false;
}

bool ApplySimFlash(ParsedLine& line, std::string_view value) {
  const std::string v = Lower(value);
  for (const SimFlashModel& model : SimFlashModels()) {
    // Only the user's word is lowered, so a model can be chosen only if its name in the table is
    // in lower case.
    if (v == model.name) {
      line.options.sim.flash_chip = model.name;
      return true;
    }
  }
  return false;
}

bool ApplySimTiming(ParsedLine& line, std::string_view value) {
  const std::string v = Lower(value);
  if (v == "fast") line.options.sim.timing = SimTiming::kFast;
  if (v == "typical") line.options.sim.timing = SimTiming::kTypical;
  return v == "fast" || v == "typical";
}

bool ApplyStuckCell(ParsedLine& line, std::string_view value) {
  // The empty result of a failed parse is stored as well; the return value is what reports it.
  line.options.sim.stuck_cell = ParseByteCount(value);
  return line.options.sim.stuck_cell.has_value();
}

bool ApplyStuckBlock(ParsedLine& line, std::string_view value) {
  line.options.sim.stuck_block = ParseByteCount(value);
  return line.options.sim.stuck_block.has_value();
}

bool ApplyPollLimit(ParsedLine& line, std::string_view value) {
  int limit = 0;
  // from_chars skips no blanks and takes no plus sign, and reports a number too large for int as
  // an error. The test of `end` refuses trailing text: "12x" parses as 12 but stops before the x.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), limit);
  if (error != std::errc() || end != value.data() + value.size() || limit < kMinPollLimit)
    return false;
  line.options.poll_limit = limit;
  return true;
}

// A whole number of decimal digits, all of `text`.
template <typename Number>
bool WholeNumber(std::string_view text, Number& number) {
  // With the unsigned types used here a minus sign is refused too. On any error from from_chars,
  // overflow included, `number` keeps its former value.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// PPM or PPM,SEED: a simulated cable's bit errors per million bits, and their seed. PPM may
// have up to `decimals` digits after a point; `rate` is it times 10^decimals.
bool ParseBitErrors(std::string_view value, int decimals, std::uint32_t& rate,
                    std::uint64_t& seed) {
  // Works in integers, so that no rate is rounded. "1.5,7" with three decimals gives whole 1,
  // fraction 500 and scale 1000, hence a rate of 1500 and seed 7. `rate` and `seed` are written
  // only once everything has been accepted.
  constexpr char kSeedSeparator = ',';
  constexpr char kPoint = '.';
  const std::size_t comma = value.find(kSeedSeparator);
  // Without a comma, find gives npos and substr takes the whole value; the same holds for the
  // point below.
  const std::string_view ppm = value.substr(0, comma);
  const std::size_t point = ppm.find(kPoint);
  std::uint64_t whole = 0;
  // Digits are required before the point: ".5" is refused, "0.5" is taken.
  if (!WholeNumber(ppm.substr(0, point), whole)) return false;
  std::uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::uint64_t fraction = 0;
  if (point != std::string_view::npos) {
    const std::string_view digits = ppm.substr(point + 1);
    // With `decimals` 0 even "5.0" is refused, having one digit too many; "5." fails in
    // WholeNumber, which wants at least one digit.
    if (digits.size() > static_cast<std::size_t>(decimals) || !WholeNumber(digits, fraction))
      return false;
    // Pads the fraction to full width, so that its place value counts: "0.02" with three decimals
    // reads 2 from "02", and one padding step makes it 20, that is 20 per billion.
    for (std::size_t i = digits.size(); i < static_cast<std::size_t>(decimals); ++i) fraction *= 10;
  }
  // Comes before the multiplication below, which a huge `whole` could overflow.
  if (whole > kSimMaxBitErrors) return false;
  const std::uint64_t scaled = whole * scale + fraction;
  // Catches what the check of `whole` lets through: the maximum itself followed by a non-zero
  // fraction.
  if (scaled > kSimMaxBitErrors * scale) return false;
  std::uint64_t seed_value = kSimDefaultErrorSeed;
  // A comma promises a seed, so "5," is an error and does not fall back to the default. A second
  // comma fails as trailing text.
  if (comma != std::string_view::npos && !WholeNumber(value.substr(comma + 1), seed_value))
    return false;
  rate = static_cast<std::uint32_t>(scaled);
  seed = seed_value;
  return true;
}

bool ApplyTdoErrors(ParsedLine& line, std::string_view value) {
  // No decimals: this rate is stored directly per million, while the TDI rate below is stored per
  // billion.
  return ParseBitErrors(value, 0, line.options.sim.tdo_errors_per_million,
                        line.options.sim.tdo_error_seed);
}

// A useful TDI rate lies below one per million (see SimOptions): three decimals, per billion.
bool ApplyTdiErrors(ParsedLine& line, std::string_view value) {
  constexpr int kTdiDecimals = 3;
  return ParseBitErrors(value, kTdiDecimals, line.options.sim.tdi_errors_per_billion,
                        line.options.sim.tdi_error_seed);
}

// A row's index is part of its getopt code, so rows can be added or moved freely as long as codes
// are derived from this same array. A null value text makes the option a flag; otherwise getopt
// demands a value. Long names must begin with two dashes and short names be one dash and one
// letter, because the parser skips or indexes those characters. An apply function returns false
// for a bad value and must not assume that other options have been seen yet.
constexpr std::array kOptions = {
    OptionEntry{"--simulate", nullptr, nullptr, Group::kGeneral,
                "a simulated board on LPT1, nothing on LPT2, instead of the real ports",
                "The simulated board's CPU runs the trap handler connect loads: the project's own "
                "trap.bin (beside this program, else in the system's data directories), unless "
                "--trap names another image.",
                [](ParsedLine& l, std::string_view) {
                  l.options.simulate = true;
                  return true;
                }},
    OptionEntry{"--port", nullptr, "lpt1|lpt2", Group::kGeneral,
                "the port the cable is on (default lpt1)", "Only that port is opened.", &ApplyPort},
    OptionEntry{"--size", nullptr, "1M|2M", Group::kGeneral,
                "flash capacity: 1M is {window1m}, 2M is {window2m} "
                "(default 1M)",
                "A 2M read whose two halves are the same warns that a 1 MB chip shows up twice; "
                "a 1M command over a chip that answers below the window warns that it looks like "
                "2 MB.",
                &ApplySize},
    OptionEntry{"--offset", nullptr, "N", Group::kGeneral,
                "read, verify and blank-check from N bytes past the window's base (decimal, "
                "0x hex, K or M; a multiple of 4); not with write or erase, which take the "
                "whole window",
                "Without --length the region runs to the window's end. A region not at the "
                "window's base makes no look below the 1 MB window.",
                [](ParsedLine& l, std::string_view v) {
                  // Only the number's form is judged here. What the region must satisfy together
                  // with --length and the commands waits for RegionError, since these may come in
                  // any order.
                  l.options.region_offset = ParseByteCount(v);
                  return l.options.region_offset.has_value();
                }},
    OptionEntry{"--length", nullptr, "N", Group::kGeneral,
                "read, verify and blank-check only N bytes (from --offset, else from the "
                "window's base; a multiple of 4)",
                "Verify refuses a file longer than the region before the board is touched.",
                [](ParsedLine& l, std::string_view v) {
                  l.options.region_length = ParseByteCount(v);
                  return l.options.region_length.has_value();
                }},
    OptionEntry{"--trap", nullptr, "PATH", Group::kGeneral,
                "load the trap handler from PATH instead of searching for trap.bin", nullptr,
                [](ParsedLine& l, std::string_view v) {
                  // getopt accepts "--trap=" as a value that is present but empty; the return line
                  // refuses it. --sim-state does the same.
                  l.options.trap_path = std::string(v);
                  return !v.empty();
                }},
    OptionEntry{"--no-verify", nullptr, nullptr, Group::kGeneral,
                "after write, leave out reading the flash back and comparing it", nullptr,
                [](ParsedLine& l, std::string_view) {
                  l.options.read_back = false;
                  return true;
                }},
    OptionEntry{"--no-skip", nullptr, nullptr, Group::kGeneral,
                "write also the {piece}-byte pieces that are all 0xFF", nullptr,
                [](ParsedLine& l, std::string_view) {
                  l.options.skip_erased_pieces = false;
                  return true;
                }},
    OptionEntry{"--poll-limit", nullptr, "N", Group::kGeneral,
                "status reads a trap command is given to complete (default {polls}); raise it "
                "when erase says \"Yok \" on a fast port or a large chip",
                "A status read takes a few milliseconds on a real port; a chip erase can take "
                "longer than {polls} of them on a fast one.",
                &ApplyPollLimit},
    OptionEntry{"--exact", nullptr, nullptr, Group::kGeneral,
                "the reference link, access for access (ZELVOK_LINK=exact in the window): every "
                "command drains in full and every block is read once; writes take longer, and "
                "no read is checked",
                "By default the command line, as the window, drains for a few clocks only after "
                "a command that "
                "ended cleanly, reads every block of a dump twice and keeps it when both copies "
                "agree (three copies once the cable has shown an error; 16 reads at most), "
                "reads a single read again when it fails, and has verify and blank-check read "
                "a block that differs or fails up to twice more before it counts.",
                [](ParsedLine& l, std::string_view) {
                  l.options.exact = true;
                  return true;
                }},
    OptionEntry{"--quiet", "-q", nullptr, Group::kGeneral,
                "nothing on success: no log, progress, notes or result lines; a failure still "
                "gets its one reason on stderr",
                nullptr,
                [](ParsedLine& l, std::string_view) {
                  l.options.quiet = true;
                  return true;
                }},
    OptionEntry{"--verbose", "-v", nullptr, Group::kGeneral,
                "say on stderr which trap image and which way to the port were taken, the "
                "region a command covers, and how many blocks each command read again",
                nullptr,
                [](ParsedLine& l, std::string_view) {
                  l.options.verbose = true;
                  return true;
                }},
    OptionEntry{"--no-progress", nullptr, nullptr, Group::kGeneral,
                "never draw the progress line on stderr", nullptr,
                [](ParsedLine& l, std::string_view) {
                  l.options.progress = false;
                  return true;
                }},
    OptionEntry{"--sim-block", nullptr, "{blocks}", Group::kSimulation,
                "bytes the board answers each block read with (default {block})", nullptr,
                &ApplyBlock},
    OptionEntry{"--sim-fault", nullptr, "stuck0|stuck1", Group::kSimulation,
                "TDO stuck low (no board on the cable) or stuck high", nullptr, &ApplyFault},
    OptionEntry{"--sim-state", nullptr, "FILE", Group::kSimulation,
                "keep the simulated board in FILE: loaded at start (a new board when FILE is "
                "missing), saved at exit",
                "Separate runs then meet one powered board: its flash, RAM, CPU and whether the "
                "trap handler runs carry over, so that connect, erase, write and verify can be "
                "four runs. FILE is replaced only whole, as a dump is.",
                [](ParsedLine& l, std::string_view v) {
                  l.options.sim.state_file = std::string(v);
                  return !v.empty();
                }},
    OptionEntry{"--sim-flash", nullptr, "NAME", Group::kSimulation,
                "the simulated board's flash chip (default {chip}; the chips are listed below)",
                "NAME is one of: {chips}.", &ApplySimFlash},
    OptionEntry{"--sim-timing", nullptr, "fast|typical", Group::kSimulation,
                "the flash chip's busy times: fast (microseconds, the default) or typical (the "
                "data sheets': a 2 MB erase takes tens of seconds)",
                "The board's time runs with the port's accesses (one microsecond each) and the "
                "host's sleeps, so that even typical times take no real time waiting.",
                &ApplySimTiming},
    OptionEntry{"--sim-stuck-cell", nullptr, "ADDRESS", Group::kSimulation,
                "the flash word at ADDRESS (e.g. 0x7FF01234) never programs",
                "The chip reports the failed program as its data sheet says; the trap handler "
                "then names the word.",
                &ApplyStuckCell},
    OptionEntry{"--sim-stuck-block", nullptr, "ADDRESS", Group::kSimulation,
                "the flash erase block holding ADDRESS never erases", nullptr, &ApplyStuckBlock},
    OptionEntry{"--sim-tdo-errors", nullptr, "PPM[,SEED]", Group::kSimulation,
                "TDO bit errors per million sampled bits, as a long cable makes them, drawn "
                "from SEED (default 1)",
                "The same seed gives the same errors in every run.", &ApplyTdoErrors},
    OptionEntry{"--sim-tdi-errors", nullptr, "PPM[,SEED]", Group::kSimulation,
                "TDI bit errors per million shifted bits (e.g. 0.02): the board receives a "
                "wrong bit and may acknowledge it; drawn from SEED (default 1)",
                "Every shift clock counts, the idle ones too: a 2 MB write with its read-back "
                "shifts about 55 million bits, so at 0.03 about half of such writes fail (with a "
                "reason). Drawn apart from the TDO errors; the same seed gives the same errors "
                "in every run.",
                &ApplyTdiErrors},
    OptionEntry{"--list-ports", nullptr, nullptr, Group::kAction,
                "list LPT1 and LPT2: device, base address, and whether each can be opened",
                "It opens each device only for a moment, without claiming the port, so a "
                "printer or another program that uses it is not disturbed.",
                &Action<ParsedLine::Kind::kListPorts>},
    OptionEntry{"--version", "-V", nullptr, Group::kAction, "print the version and exit", nullptr,
                &Action<ParsedLine::Kind::kVersion>},
    OptionEntry{"--help", "-h", nullptr, Group::kAction, "print the usage text and exit", nullptr,
                &Action<ParsedLine::Kind::kHelp>},
};

ParsedLine UsageError(std::string error) {
  // Starts from a fresh line, so options and commands parsed before the error are not handed on.
  ParsedLine line;
  line.kind = ParsedLine::Kind::kUsageError;
  line.error = std::move(error);
  return line;
}

// A command's argument: a file name, or `-` for the commands that take a stream.
std::string ArgumentError(const CommandEntry& entry, const std::string* word) {
  // Call it only after ArgumentOk has refused `word`: whatever is neither missing nor empty is
  // then taken to be '-'.
  const std::string what = std::string(entry.name) + " needs " + entry.argument_name;
  if (word == nullptr || word->empty()) return what;
  return what + ": '-' is not a file name for " + entry.name;
}

bool ArgumentOk(const CommandEntry& entry, const std::string* word) {
  if (word == nullptr || word->empty()) return false;
  // '-' passes only for a command with a file role; for the others it would be taken as a literal
  // file name.
  return *word != kStandardStream || entry.file != FileRole::kNone;
}

// The rows whose long name begins with `given` ("--s"), for a name getopt found ambiguous.
std::string Candidates(std::string_view given) {
  std::string names;
  for (const OptionEntry& entry : kOptions) {
    // A prefix test: "--no" yields "--no-verify, --no-skip, --no-progress", in table order.
    // OptionError relies on the comma to see that there is more than one.
    if (std::string_view(entry.name).substr(0, given.size()) != given) continue;
    names += (names.empty() ? "" : ", ") + std::string(entry.name);
  }
  return names;
}

// What getopt_long refused, in our words: `word` is the argument it was looking at.
std::string OptionError(int code, int optopt_seen, const std::string& word) {
  // Cuts off an attached value, so that "--si=3" is looked up and reported as "--si".
  const std::string name = word.substr(0, word.find('='));
  const OptionEntry* entry = nullptr;
  // For a known long option with a missing or unwanted value, optopt holds the row's code; for a
  // short one it holds the letter. It is 0 when a long name was unknown or ambiguous, and then
  // only `name` is left to go by.
  if (optopt_seen >= kLongOptionBase) entry = &kOptions[optopt_seen - kLongOptionBase];
  for (const OptionEntry& row : kOptions)
    if (row.short_name != nullptr && optopt_seen == row.short_name[1]) entry = &row;
  // BSD's getopt_long (mingw-w64's) answers ':' also for a value given to a flag.
  if (code == ':' && entry != nullptr && entry->value_text != nullptr)
    return std::string(entry->name) + " needs a value";
  // The row is known and no value is missing, so a flag was given one, as in "--quiet=1".
  if (entry != nullptr) return std::string(entry->name) + " takes no value";
  // Must follow the tests of `entry`: only a letter that no row has gets here.
  if (optopt_seen != 0) return std::string("unknown option -") + static_cast<char>(optopt_seen);
  const std::string candidates = name.rfind("--", 0) == 0 ? Candidates(name) : std::string();
  // No comma means no candidate or just one, which is not an ambiguity, so the name is reported as
  // unknown.
  if (candidates.find(',') != std::string::npos)
    return "option " + name + " is ambiguous (" + candidates + ")";
  return "unknown option " + name;
}

}  // namespace

// The span points into a constant with static storage, so it stays valid for the whole run.
std::span<const OptionEntry> OptionTable() {
  return kOptions;
}

ParsedLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedLine line;
  line.kind = ParsedLine::Kind::kRun;
  CliOptions& options = line.options;
  const OptionEntry* sim_option_given = nullptr;

  // getopt_long over the table: options anywhere, "--" ends them, short flags combine, a
  // long name may be shortened as long as it stays unambiguous. The leading '-' hands over
  // the other words in their order, whatever POSIXLY_CORRECT says; ':' tells a missing value.
  std::string shorts = "-:";
  std::vector<option> longs;
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    const OptionEntry& entry = kOptions[i];
    const int has_value = entry.value_text != nullptr ? required_argument : no_argument;
    // getopt_long wants names without their dashes, hence the + 2. With a null flag pointer it
    // returns the last field as its code: row 0, --simulate, gives 0x100 and row 1, --port, gives
    // 0x101. No short option's char reaches that range.
    longs.push_back({entry.name + 2, has_value, nullptr, kLongOptionBase + static_cast<int>(i)});
    if (entry.short_name != nullptr) {
      // With the present rows the string ends up as "-:qvVh".
      shorts += entry.short_name[1];
      if (has_value == required_argument) shorts += ':';
    }
  }
  // The all-zero entry ends the list for getopt_long, which is given no count.
  longs.push_back({nullptr, 0, nullptr, 0});

  // getopt starts at argv[1], so a program name has to fill the first place.
  std::vector<std::string> words = {kProgramName};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `words`, which must therefore neither change nor grow until
  // the last use of argv below.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::vector<std::string> rest;  // commands and their arguments, in order
  // Kept apart from `line.kind`, so that the scan can go on after an action and still know that
  // one was asked for.
  std::optional<ParsedLine::Kind> action;
  opterr = 0;  // our own words for what is wrong
  optind = 0;  // a fresh scan: glibc also forgets what an earlier one left
  const int argc = static_cast<int>(words.size());
  for (int code;
       (code = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr)) != -1;) {
    // The leading '-' in `shorts` makes getopt return 1 for a word that is not an option.
    if (code == 1) {
      rest.emplace_back(optarg);
      continue;
    }
    if (code == '?' || code == ':') {
      // An action needs nothing else: what is wrong after it is not looked at.
      if (action) break;
      // optind has already moved past a refused long option, so the word before it is the culprit.
      // For a refused short option OptionError goes by optopt and the word does not matter.
      return UsageError(OptionError(code, optopt, argv[optind - 1]));
    }
    const OptionEntry* entry = nullptr;
    // The two lookups cover every code left at this point, since getopt returns only codes built
    // from the table; `entry` is therefore not null below.
    if (code >= kLongOptionBase) entry = &kOptions[code - kLongOptionBase];
    for (const OptionEntry& row : kOptions)
      if (row.short_name != nullptr && code == row.short_name[1]) entry = &row;
    const std::string value = optarg != nullptr ? optarg : "";
    if (entry->group == Group::kAction) {
      // The first action wins: "--version --help" prints the version. The scratch line keeps
      // Action from changing the kind of the real one.
      if (!action) {
        ParsedLine asked;
        entry->apply(asked, value);
        action = asked.kind;
      }
      continue;
    }
    // A bad value after an action is forgiven: "--help --port x" still shows the help, while
    // "--port x --help" is a usage error, because the value is judged before the action is seen.
    if (!entry->apply(line, value) && !action)
      return UsageError("bad value '" + value + "' for " + entry->name + " (" +
                        WithNumbers(entry->value_text) + ")");
    // Only remembered here, because --simulate may still follow. With several such options the
    // error names the last one.
    if (entry->group == Group::kSimulation) sim_option_given = entry;
  }
  // getopt stops at "--" without handing over what follows, so those words are added here, even
  // when they begin with a dash.
  for (int i = optind; i < argc; ++i) rest.emplace_back(argv[i]);  // after "--"
  // Precedes the checks below, so that --help needs no command and a --sim option beside it needs
  // no --simulate.
  if (action) {
    line.kind = *action;
    return line;
  }
  if (sim_option_given != nullptr && !options.simulate)
    return UsageError(std::string(sim_option_given->name) + " needs --simulate");

  if (rest.empty()) return UsageError("no command");
  // `i` is moved inside the body: once for the command's name and once for each argument. A
  // command with one argument at word 0 uses words 0 and 1, and the next name is looked for at
  // word 2.
  for (std::size_t i = 0; i < rest.size();) {
    const std::string& word = rest[i++];
    const CommandEntry* entry = FindCommand(word.c_str());
    if (entry == nullptr) return UsageError("unknown command '" + word + "'");
    CommandCall call{entry, {}};
    for (int k = 0; k < entry->ArgumentCount(); ++k, ++i) {
      // Running out of words gives null, which ArgumentOk refuses, so the dereference in push_back
      // is reached only with a real word. A word in an argument's place is never looked up as a
      // command, even if it spells one.
      const std::string* argument = i < rest.size() ? &rest[i] : nullptr;
      if (!ArgumentOk(*entry, argument)) return UsageError(ArgumentError(*entry, argument));
      call.arguments.push_back(*argument);
    }
    options.commands.push_back(std::move(call));
  }
  // Comes last because it needs both the region options and the full list of commands.
  if (std::string error = RegionError(options); !error.empty()) return UsageError(error);
  return line;
}

bool DumpsToStdout(const CliOptions& options) {
  return std::any_of(options.commands.begin(), options.commands.end(), [](const CommandCall& c) {
    // Only a dump counts: '-' given to a command with another file role does not write to standard
    // output. The test for empty arguments must stand before front(), which is undefined on an
    // empty vector.
    return c.command->file == FileRole::kDump && !c.arguments.empty() &&
           c.arguments.front() == kStandardStream;
  });
}

std::string VersionText() {
  return std::string(kProgramName) + " " + ZELVOK_VERSION + "\n";
}

}  // namespace cli

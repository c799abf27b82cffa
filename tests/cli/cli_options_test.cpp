// The command line as getopt users write it: options anywhere, "--" to end them, short flags
// together, long ones shortened, values in any case; then commands with their arguments, run
// in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_options.h"
#include "cli/help_text.h"
#include "cli/run_commands.h"
#include "tests/cli/captured_stream.h"

namespace {

using cli::CapacityChoice;
using cli::ParsedLine;
using cli::PortChoice;
using cli::SimFault;

using Calls = std::vector<std::pair<std::string, std::vector<std::string>>>;

// One accepted line with the whole outcome expected of it. A case gives every field, also those
// its line does not mention, so it shows as well that unnamed options kept their defaults: lpt1, 1
// Mb, blocks of 256 and no fault.
struct ValidCase {
  const char* name;
  // The arguments alone: the program's own name is not among them, so the first entry is already
  // an option or a command.
  std::vector<std::string> args;
  bool simulate;
  PortChoice port;
  CapacityChoice capacity;
  // Expected even where nothing is simulated, as the parser fills in 256 either way. 4 and 252 are
  // accepted here, while 128 is refused among the usage errors below.
  int sim_block;
  SimFault sim_fault;
  // Name and arguments of each command, in the order given; a command given twice stands here
  // twice.
  Calls calls;
};

class ValidLine : public ::testing::TestWithParam<ValidCase> {};

// Only the parser runs here: no command is executed, so the file names in the cases need not
// exist.
TEST_P(ValidLine, GivesTheOptionsAndTheCommandsInOrder) {
  const ValidCase& c = GetParam();
  const ParsedLine line = cli::ParseCommandLine(c.args);
  // An assertion that ends the test, since the options of a line that was refused would only add
  // misleading failures. The parser's own error text is printed with it.
  ASSERT_EQ(line.kind, ParsedLine::Kind::kRun) << line.error;
  EXPECT_EQ(line.options.simulate, c.simulate);
  EXPECT_EQ(line.options.port, c.port);
  EXPECT_EQ(line.options.capacity, c.capacity);
  EXPECT_EQ(line.options.sim.block_size, c.sim_block);
  EXPECT_EQ(line.options.sim.fault, c.sim_fault);
  // A parsed call points to its entry in the command table. Reducing it to the entry's name and
  // the arguments gives plain strings, which can be compared with the case and printed when they
  // differ.
  Calls calls;
  for (const cli::CommandCall& call : line.options.commands)
    calls.emplace_back(call.command->name, call.arguments);
  // One comparison covers the number of commands, their order and the arguments of each.
  EXPECT_EQ(calls, c.calls);
}

// Options hold for the whole line wherever they stand: a --size 2M between two reads gives one
// capacity for both. A prefix counts when only one option begins with it, so --siz is enough for
// --size. After "--" a word with a dash is an ordinary argument, which is how -x.bin becomes a
// file name. The lambda at the end makes each case's name part of the test's name, so names must
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cli, ValidLine,
    ::testing::Values(
        ValidCase{"DefaultsAreTheWindowsLpt1And1Mb",
                  {"read", "out.bin"},
                  false,
                  PortChoice::kLpt1,
                  CapacityChoice::k1Mb,
                  256,
                  SimFault::kNone,
                  {{"read", {"out.bin"}}}},
        ValidCase{"EveryOptionWithASeparateValue",
                  {"--simulate", "--port", "lpt2", "--size", "2M", "read", "a.bin"},
                  true,
                  PortChoice::kLpt2,
                  CapacityChoice::k2Mb,
                  256,
                  SimFault::kNone,
                  {{"read", {"a.bin"}}}},
        ValidCase{"ValuesJoinedWithAnEqualsSign",
                  {"--port=lpt2", "--size=2M", "read", "a.bin"},
                  false,
                  PortChoice::kLpt2,
                  CapacityChoice::k2Mb,
                  256,
                  SimFault::kNone,
                  {{"read", {"a.bin"}}}},
        ValidCase{"TheLastOfARepeatedOptionHolds",
                  {"--size", "2M", "--size", "1M", "--port", "lpt2", "--port", "lpt1", "read", "a"},
                  false,
                  PortChoice::kLpt1,
                  CapacityChoice::k1Mb,
                  256,
                  SimFault::kNone,
                  {{"read", {"a"}}}},
        ValidCase{"SimulationOptionsWithSimulate",
                  {"--simulate", "--sim-block", "252", "--sim-fault=stuck1", "read", "x"},
                  true,
                  PortChoice::kLpt1,
                  CapacityChoice::k1Mb,
                  252,
                  SimFault::kStuck1,
                  {{"read", {"x"}}}},
        ValidCase{"SmallestSimulatedBlock",
                  {"--simulate", "--sim-block=4", "read", "x"},
                  true,
                  PortChoice::kLpt1,
                  CapacityChoice::k1Mb,
                  4,
                  SimFault::kNone,
                  {{"read", {"x"}}}},
        ValidCase{"SeveralCommandsKeepTheirOrder",
                  {"read", "first.bin", "read", "second.bin", "read", "first.bin"},
                  false,
                  PortChoice::kLpt1,
                  CapacityChoice::k1Mb,
                  256,
                  SimFault::kNone,
                  {{"read", {"first.bin"}}, {"read", {"second.bin"}}, {"read", {"first.bin"}}}},
        ValidCase{"TheWholeJobInOneLine",
                  {"--size", "2M", "connect", "erase", "blank-check", "write", "img.bin", "verify",
                   "img.bin"},
                  false,
                  PortChoice::kLpt1,
                  CapacityChoice::k2Mb,
                  256,
                  SimFault::kNone,
                  {{"connect", {}},
                   {"erase", {}},
                   {"blank-check", {}},
                   {"write", {"img.bin"}},
                   {"verify", {"img.bin"}}}},
        ValidCase{"AFileNameMayLookLikeACommand",
                  {"read", "read"},
                  false,
                  PortChoice::kLpt1,
                  CapacityChoice::k1Mb,
                  256,
                  SimFault::kNone,
                  {{"read", {"read"}}}},
        // "-": the dump to stdout, the image from stdin.
        ValidCase{"DashIsTheStandardStream",
                  {"read", "-", "write", "-", "verify", "-"},
                  false,
                  PortChoice::kLpt1,
                  CapacityChoice::k1Mb,
                  256,
                  SimFault::kNone,
                  {{"read", {"-"}}, {"write", {"-"}}, {"verify", {"-"}}}},
        ValidCase{"APathToAFileThatBeginsWithADash",
                  {"read", "./-x.bin"},
                  false,
                  PortChoice::kLpt1,
                  CapacityChoice::k1Mb,
                  256,
                  SimFault::kNone,
                  {{"read", {"./-x.bin"}}}},
        ValidCase{"OptionsAfterTheCommands",
                  {"detect", "--simulate"},
                  true,
                  PortChoice::kLpt1,
                  CapacityChoice::k1Mb,
                  256,
                  SimFault::kNone,
                  {{"detect", {}}}},
        ValidCase{"OptionsBetweenTheCommands",
                  {"read", "a.bin", "--size", "2M", "read", "b.bin", "--port=lpt2"},
                  false,
                  PortChoice::kLpt2,
                  CapacityChoice::k2Mb,
                  256,
                  SimFault::kNone,
                  {{"read", {"a.bin"}}, {"read", {"b.bin"}}}},
        // As the window and the README write them.
        ValidCase{
            "ValuesInAnyCase",
            {"--port", "LPT2", "--size", "2MB", "--simulate", "--sim-fault", "Stuck1", "read", "a"},
            true,
            PortChoice::kLpt2,
            CapacityChoice::k2Mb,
            256,
            SimFault::kStuck1,
            {{"read", {"a"}}}},
        ValidCase{"SizesWithAndWithoutTheB",
                  {"--size=2m", "--size", "1mb", "read", "a"},
                  false,
                  PortChoice::kLpt1,
                  CapacityChoice::k1Mb,
                  256,
                  SimFault::kNone,
                  {{"read", {"a"}}}},
        ValidCase{"DoubleDashEndsTheOptions",
                  {"--simulate", "--", "read", "-x.bin"},
                  true,
                  PortChoice::kLpt1,
                  CapacityChoice::k1Mb,
                  256,
                  SimFault::kNone,
                  {{"read", {"-x.bin"}}}},
        ValidCase{"UnambiguousPrefixesOfLongOptions",
                  {"--simul", "--siz", "2M", "--por=lpt2", "read", "a"},
                  true,
                  PortChoice::kLpt2,
                  CapacityChoice::k2Mb,
                  256,
                  SimFault::kNone,
                  {{"read", {"a"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A line that must be refused, and the words by which the user learns why.
struct UsageErrorCase {
  const char* name;
  std::vector<std::string> args;
  const char* reason;  // part of the line that names what is wrong
};

class UsageError : public ::testing::TestWithParam<UsageErrorCase> {};

// Each line is checked twice: the parser must refuse it, and the whole front end must then turn
// that refusal into an exit status and two lines on stderr.
TEST_P(UsageError, ExitsWithStatus2AndOneLineAndWhereToFindHelpWithoutRunningAnything) {
  const UsageErrorCase& c = GetParam();
  EXPECT_EQ(cli::ParseCommandLine(c.args).kind, ParsedLine::Kind::kUsageError);

  // Streams of its own for every case, so that the check for an empty stdout cannot see text of
  // another case.
  cli_testing::CapturedStream out, err;
  EXPECT_EQ(cli::Main(c.args, out.file(), err.file()), cli::kExitUsage);
  const cli_testing::Lines lines = cli_testing::SplitLines(err.Text());
  // The count must be right before lines[0] and lines[1] are read. SplitLines keeps only text that
  // ends in a newline, so a last line without one would be missing here and fail the count.
  ASSERT_EQ(lines.size(), 2u) << err.Text();
  // With the start position 0, rfind can match only at the beginning of the line, so this asks
  // whether the line starts with the program's name.
  EXPECT_EQ(lines[0].rfind("zelvok-jtag-cli: ", 0), 0u) << lines[0];
  // The reason may stand anywhere in the line, so the wording around it can change without
  // touching the cases.
  EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "Try 'zelvok-jtag-cli --help'.");
  EXPECT_EQ(out.Text(), "");  // no log line: nothing started
}

// The ambiguous prefix case lists every option that begins with --s, in the order the message
// gives them, so a new option with that beginning must be added there too. Limits are tried just
// past the last accepted value: 1000001 is refused, while 1000000 passes among the flags below.
// TDI rates may have three decimals, so 0.0005 with its four is refused; TDO rates take none. A
// word left over after a command's arguments is read as the next command, which is why "detect
// x.bin" complains of an unknown command.
INSTANTIATE_TEST_SUITE_P(
    Cli, UsageError,
    ::testing::Values(
        UsageErrorCase{"NoArgumentsAtAll", {}, "no command"},
        UsageErrorCase{"OptionsButNoCommand", {"--simulate", "--size", "2M"}, "no command"},
        UsageErrorCase{"UnknownOption", {"--loud", "read", "a"}, "unknown option --loud"},
        UsageErrorCase{"UnknownShortOption", {"-x", "read", "a"}, "unknown option -x"},
        UsageErrorCase{"UnknownCommand", {"erase-all"}, "unknown command 'erase-all'"},
        UsageErrorCase{"PortOutOfRange", {"--port", "lpt3", "read", "a"}, "'lpt3' for --port"},
        UsageErrorCase{
            "SizeNotOfferedByTheWindow", {"--size", "4M", "read", "a"}, "'4M' for --size"},
        UsageErrorCase{"AmbiguousPrefix",
                       {"--s", "read", "a"},
                       "option --s is ambiguous (--simulate, --size, --sim-block, --sim-fault, "
                       "--sim-state, --sim-flash, --sim-timing, --sim-stuck-cell, "
                       "--sim-stuck-block, --sim-tdo-errors, --sim-tdi-errors)"},
        UsageErrorCase{"UnknownFlagAmongCombinedOnes", {"-qx", "read", "a"}, "unknown option -x"},
        UsageErrorCase{"EmptyValue", {"--size=", "read", "a"}, "'' for --size"},
        UsageErrorCase{"ValueMissingAtTheEnd", {"--port"}, "--port needs a value"},
        UsageErrorCase{
            "FlagGivenAValue", {"--simulate=yes", "read", "a"}, "--simulate takes no value"},
        UsageErrorCase{"BlockSizeTheBoardCannotAnswer",
                       {"--simulate", "--sim-block", "128", "read", "a"},
                       "'128' for --sim-block"},
        UsageErrorCase{"UnknownFault",
                       {"--simulate", "--sim-fault", "noisy", "read", "a"},
                       "'noisy' for --sim-fault"},
        UsageErrorCase{"SimulationOptionWithoutSimulate",
                       {"--sim-fault", "stuck0", "read", "a"},
                       "--sim-fault needs --simulate"},
        UsageErrorCase{"FileMissing", {"read"}, "read needs FILE"},
        UsageErrorCase{"WriteWithoutItsFile", {"connect", "write"}, "write needs FILE"},
        UsageErrorCase{"EmptyTrapPath", {"--trap=", "connect"}, "'' for --trap"},
        UsageErrorCase{"FileMissingOnTheSecondCommand", {"read", "a", "read"}, "read needs FILE"},
        UsageErrorCase{"EmptyFileName", {"read", ""}, "read needs FILE"},
        // An option is an option wherever it stands: the file is then missing.
        UsageErrorCase{"OptionWhereTheFileShouldBe", {"read", "--size", "2M"}, "read needs FILE"},
        UsageErrorCase{"PollLimitZero", {"--poll-limit", "0", "erase"}, "'0' for --poll-limit"},
        UsageErrorCase{
            "PollLimitNotANumber", {"--poll-limit=lots", "erase"}, "'lots' for --poll-limit"},
        UsageErrorCase{"TdoErrorsAboveAMillion",
                       {"--simulate", "--sim-tdo-errors", "1000001", "read", "a"},
                       "'1000001' for --sim-tdo-errors"},
        UsageErrorCase{"TdoErrorsWithAnEmptySeed",
                       {"--simulate", "--sim-tdo-errors=30,", "read", "a"},
                       "'30,' for --sim-tdo-errors"},
        UsageErrorCase{"TdoErrorsWithoutSimulate",
                       {"--sim-tdo-errors", "30", "read", "a"},
                       "--sim-tdo-errors needs --simulate"},
        UsageErrorCase{"TdoErrorsInWholeNumbersOnly",
                       {"--simulate", "--sim-tdo-errors", "0.5", "read", "a"},
                       "'0.5' for --sim-tdo-errors"},
        UsageErrorCase{"TdiErrorsToThreeDecimals",
                       {"--simulate", "--sim-tdi-errors", "0.0005", "read", "a"},
                       "'0.0005' for --sim-tdi-errors"},
        UsageErrorCase{"TdiErrorsAboveAMillion",
                       {"--simulate", "--sim-tdi-errors", "1000000.001", "read", "a"},
                       "'1000000.001' for --sim-tdi-errors"},
        UsageErrorCase{"DetectTakesNoFile", {"detect", "x.bin"}, "unknown command 'x.bin'"}),
    [](const auto& info) { return std::string(info.param.name); });

// For options that ValidCase has no field for. Each case brings its own check of the parsed
// options instead of a full list of expected values.
struct FlagCase {
  const char* name;
  std::vector<std::string> args;
  // Gives true when the options are as expected. A failure shows only the case's name and not
  // which part of the condition was false, so conditions are best kept short.
  std::function<bool(const cli::CliOptions&)> holds;
};

class Flags : public ::testing::TestWithParam<FlagCase> {};

// The defaults are checked only as far as a case's condition mentions them: NoVerify, for one,
// also asks that skipping is still on, and NoSkip the reverse.
TEST_P(Flags, SetWhatTheyNameAndNothingElseChangesTheDefaults) {
  const ParsedLine line = cli::ParseCommandLine(GetParam().args);
  // The condition is asked only about a line that was accepted.
  ASSERT_EQ(line.kind, ParsedLine::Kind::kRun) << line.error;
  EXPECT_TRUE(GetParam().holds(line.options));
}

// Quiet and verbose do not exclude each other: given together, both are set, whether written as -q
// -v or as -qv.
INSTANTIATE_TEST_SUITE_P(
    Cli, Flags,
    ::testing::Values(
        // The documented maximum: every sample wrong.
        FlagCase{"TdoErrorsOfAMillion",
                 {"--simulate", "--sim-tdo-errors", "1000000", "erase"},
                 [](const cli::CliOptions& o) {
                   // The limit itself is accepted. No seed follows the rate, so the default seed
                   // must be in place.
                   return o.sim.tdo_errors_per_million == 1000000 &&
                          o.sim.tdo_error_seed == cli::kSimDefaultErrorSeed;
                 }},
        FlagCase{"NoVerify",
                 {"--no-verify", "erase"},
                 [](const cli::CliOptions& o) { return !o.read_back && o.skip_erased_pieces; }},
        FlagCase{"NoSkip",
                 {"--no-skip", "erase"},
                 [](const cli::CliOptions& o) { return !o.skip_erased_pieces && o.read_back; }},
        FlagCase{"ShortQuietAndVerbose",
                 {"-q", "-v", "erase"},
                 [](const cli::CliOptions& o) { return o.quiet && o.verbose; }},
        FlagCase{"ShortFlagsTogether",
                 {"-qv", "erase"},
                 [](const cli::CliOptions& o) { return o.quiet && o.verbose; }},
        FlagCase{"LongQuiet",
                 {"--quiet", "erase"},
                 [](const cli::CliOptions& o) { return o.quiet && !o.verbose; }},
        FlagCase{"NoProgress",
                 {"--no-progress", "erase"},
                 [](const cli::CliOptions& o) { return !o.progress; }},
        FlagCase{"PollLimit",
                 {"--poll-limit", "20000", "erase"},
                 [](const cli::CliOptions& o) { return o.poll_limit == 20000; }},
        // Per billion inside: three decimals of a per-million rate; TDO's stays as it was.
        FlagCase{"TdiErrorsWithASeed",
                 {"--simulate", "--sim-tdi-errors", "0.02,5", "read", "a"},
                 [](const cli::CliOptions& o) {
                   // 0.02 per million is 20 per billion, and the number after the comma is the
                   // seed. The two TDO fields are checked because both options have a rate and a
                   // seed, and setting one pair must not reach the other.
                   return o.sim.tdi_errors_per_billion == 20 && o.sim.tdi_error_seed == 5 &&
                          o.sim.tdo_errors_per_million == 0 && o.sim.tdo_error_seed == 1;
                 }},
        FlagCase{"TdiErrorsAWholeNumber",
                 {"--simulate", "--sim-tdi-errors=3", "read", "a"},
                 [](const cli::CliOptions& o) {
                   // 3 per million times 1000 is 3000 per billion; without a comma the seed stays
                   // 1.
                   return o.sim.tdi_errors_per_billion == 3000 && o.sim.tdi_error_seed == 1;
                 }},
        FlagCase{"DetectIsACommand",
                 {"detect"},
                 [](const cli::CliOptions& o) {
                   // The size is tested first, so commands[0] is read only when there is one.
                   return o.commands.size() == 1 && o.commands[0].arguments.empty();
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// An action wins over errors that would otherwise refuse the line: --bogus after --version is not
// reported, and neither is a read without its file after --list-ports or before --help.
TEST(Actions, AnswerBeforeAnythingElseIsLookedAt) {
  // A local table is enough here, as a case is nothing but a line and the kind expected of it.
  struct Case {
    std::vector<std::string> args;
    ParsedLine::Kind kind;
  } cases[] = {{{"-V"}, ParsedLine::Kind::kVersion},
               {{"--simulate", "--version", "--bogus"}, ParsedLine::Kind::kVersion},
               {{"--list-ports"}, ParsedLine::Kind::kListPorts},
               {{"--port", "lpt2", "--list-ports", "read"}, ParsedLine::Kind::kListPorts},
               {{"read", "--help"}, ParsedLine::Kind::kHelp}};
  for (const Case& c : cases) {
    // Names the failing case by its first argument, which differs from case to case. It also means
    // that no case may have an empty argument list.
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(cli::ParseCommandLine(c.args).kind, c.kind);
  }
}

// --simulate --list-ports lists the simulated PC's ports: the simulation comes with it.
TEST(Actions, TakeTheOptionsAroundThem) {
  // Here --simulate comes after the action and must still be taken; the run through Main below has
  // the two the other way round.
  const ParsedLine line = cli::ParseCommandLine({"--list-ports", "--simulate"});
  EXPECT_EQ(line.kind, ParsedLine::Kind::kListPorts);
  EXPECT_TRUE(line.options.simulate);
  // The parser has been checked, so this part shows that Main passes the simulation on to the
  // listing.
  cli_testing::CapturedStream out, err;
  EXPECT_EQ(cli::Main({"--simulate", "--list-ports"}, out.file(), err.file()), cli::kExitDone);
  // The text can be compared in full because the ports are simulated: what the machine running the
  // test has does not enter into it.
  EXPECT_EQ(out.Text(),
            "LPT1  simulated board  base 0x378  can be opened now\n"
            "LPT2  nothing  base 0x278  can be opened now, with no board on its cable\n");
}

// Help is a success and not an error, so its text goes to stdout with the status for done. That
// holds for a line with a command lacking its file and for one with an unknown option after
// --help.
TEST(Help, PrintsTheUsageOnStdoutAndSucceedsAmongTheOptions) {
  const std::vector<std::vector<std::string>> lines = {
      {"--help"}, {"-h"}, {"--simulate", "--help", "read"}, {"--help", "--bogus"}};
  for (const auto& args : lines) {
    // The last argument tells the four lines apart; the first would not say as much about what is
    // special in each.
    SCOPED_TRACE(args.back());
    cli_testing::CapturedStream out, err;
    EXPECT_EQ(cli::Main(args, out.file(), err.file()), cli::kExitDone);
    // Compared with the function's own result, so a change to the help text needs no change here;
    // its content is checked by the UsageText tests.
    EXPECT_EQ(out.Text(), cli::UsageText());
    // Neither the missing file nor the unknown option may leave a message behind.
    EXPECT_EQ(err.Text(), "");
  }
}

// The version is printed without any command on the line, which would be a usage error if no
// action were given.
TEST(Version, PrintsTheProgramsNameAndVersionOnStdout) {
  cli_testing::CapturedStream out, err;
  EXPECT_EQ(cli::Main({"--version"}, out.file(), err.file()), cli::kExitDone);
  EXPECT_EQ(out.Text(), cli::VersionText());
  // The comparison above would hold for whatever VersionText returns, so the program's name is
  // checked on its own.
  EXPECT_EQ(out.Text().rfind("zelvok-jtag-cli ", 0), 0u);
  EXPECT_EQ(err.Text(), "");
}

// The path is kept as it was written, and it belongs to the options of the line, not to the
// arguments of connect.
TEST(TrapOption, NamesTheImageConnectLoads) {
  const ParsedLine line = cli::ParseCommandLine({"--trap", "boards/t.img", "connect"});
  ASSERT_EQ(line.kind, ParsedLine::Kind::kRun) << line.error;
  EXPECT_EQ(line.options.trap_path, "boards/t.img");
  // Without the option there is no path at all. That differs from an empty one, which --trap=
  // would give and which is refused as a usage error.
  EXPECT_FALSE(cli::ParseCommandLine({"connect"}).options.trap_path);
}

// Goes through the command table itself, so a command added there without a line in the help text
// fails here with no new case needed.
TEST(UsageText, NamesEveryCommandWithItsArgumentAndTheExitStatuses) {
  const std::string text = cli::UsageText();
  for (const cli::CommandEntry& entry : cli::Commands()) {
    SCOPED_TRACE(entry.name);
    // Looks for the label as the help prints it: two spaces, the name, a space and the argument.
    // Where the argument's name is empty the text sought still ends in a space, so a longer name
    // that merely begins the same does not count.
    EXPECT_NE(text.find(std::string("  ") + entry.name + " " + entry.argument_name),
              std::string::npos);
  }
  EXPECT_NE(text.find("Exit status"), std::string::npos);
}

// The option names a text lists: every word that begins with a dash in `labels`.
std::set<std::string> OptionNames(const std::vector<std::string>& labels) {
  // A set, so neither the order of the labels nor an option named twice affects the comparison.
  std::set<std::string> names;
  for (const std::string& label : labels) {
    // Reading from the stream splits at white space. From "-q, --quiet" come "-q," and "--quiet",
    // and the comma is then taken off; from "--port lpt1|lpt2" only "--port" stays, as the value
    // has no dash.
    std::istringstream words(label);
    for (std::string word; words >> word;) {
      while (!word.empty() && (word.back() == ',' || word.back() == ';')) word.pop_back();
      // A single "-" stands for a standard stream and is not an option, hence the minimum of two
      // characters.
      if (word.size() > 1 && word[0] == '-') names.insert(word);
    }
  }
  return names;
}

// The README's option table and --help name the same options: the README is where a new user
// looks first, and a missing row hides an option from them.
TEST(UsageText, NamesTheOptionsTheReadmesTableNames) {
  // Both sides are first gathered as labels, values included, and then go through OptionNames, so
  // they are reduced to names by the same rule.
  std::vector<std::string> help_labels;
  for (const std::string& line : cli_testing::SplitLines(cli::UsageText())) {
    // Only lines that begin with exactly two spaces and a dash carry an option's label; commands
    // and continued help text are passed over.
    if (line.rfind("  -", 0) != 0) continue;
    // In "  -q, --quiet  text" the next double space is at 13, and 13 - 2 gives the 11 characters
    // of the label. With no double space the count becomes huge and substr takes the rest of the
    // line.
    help_labels.push_back(line.substr(2, line.find("  ", 2) - 2));  // up to the help column
  }
  std::ifstream readme(ZELVOK_README);
  // Ends the test with the path in the message when the file cannot be opened, instead of
  // reporting every option as missing from it.
  ASSERT_TRUE(readme) << ZELVOK_README;
  std::vector<std::string> readme_labels;
  bool in_table = false;
  for (std::string line; std::getline(readme, line);) {
    // The table is found by its exact header row. If that row is reworded, no labels are gathered
    // and the comparison at the end fails.
    if (line == "| option | what it does |") in_table = true;
    // The first empty line after the header closes the table, so code spans further down are not
    // taken for options.
    if (in_table && line.empty()) break;
    // Leaves out the header, the rule beneath it and any row whose first cell does not open with a
    // code span.
    if (!in_table || line.rfind("| `", 0) != 0) continue;
    // The first cell's code spans: `--port lpt1\|lpt2`, `-q`, `--quiet`.
    const std::string cell = line.substr(1, line.find(" | ") - 1);
    // Takes the backticks two by two: `at` stands on the opening one and `end` on the closing one.
    // This relies on every code span in the cell being closed.
    for (std::size_t at = 0; (at = cell.find('`', at)) != std::string::npos;) {
      const std::size_t end = cell.find('`', at + 1);
      readme_labels.push_back(cell.substr(at + 1, end - at - 1));
      // Steps past the closing backtick, which would otherwise be taken as the opening one of the
      // next span.
      at = end + 1;
    }
  }
  // Two empty sets would be equal, so this makes sure that the help was really read.
  EXPECT_FALSE(help_labels.empty());
  EXPECT_EQ(OptionNames(readme_labels), OptionNames(help_labels));
}

// Exactly 80 characters are still allowed. The size is in bytes, so a character outside ASCII
// would count more than once.
TEST(UsageText, FitsEightyColumns) {
  for (const std::string& line : cli_testing::SplitLines(cli::UsageText()))
    EXPECT_LE(line.size(), 80u) << line;
}

// --help and the manual name the places of the system the program was built for: each
// system's text names its own and none of the other's.
struct PlacesCase {
  const char* name;
  // Given to the text functions directly, so both systems' texts are checked on whichever one the
  // tests run.
  files::PathStyle style;
  // Each of these must appear in the help and in the manual alike.
  std::vector<std::string> named;
  // None of these may appear in either text.
  std::vector<std::string> not_named;
};

class TrapPlacesText : public ::testing::TestWithParam<PlacesCase> {};

TEST_P(TrapPlacesText, NameThePlacesOfTheSystemBuiltFor) {
  const std::string usage = cli::UsageText(GetParam().style);
  // The manual has its places in two pieces, a list and the environment variables. They are
  // joined, since it is enough for a name to stand in one of them.
  const std::string manual =
      cli::ManPageTrapPlaces(GetParam().style) + cli::ManPageTrapEnvironment(GetParam().style);
  // The place is printed with a failure, because the loop would otherwise not show which one was
  // meant.
  for (const std::string& place : GetParam().named) {
    EXPECT_NE(usage.find(place), std::string::npos) << place;
    EXPECT_NE(manual.find(place), std::string::npos) << place;
  }
  for (const std::string& place : GetParam().not_named) {
    EXPECT_EQ(usage.find(place), std::string::npos) << place;
    EXPECT_EQ(manual.find(place), std::string::npos) << place;
  }
  // A backslash of a Windows path would be read as an escape: every one in the page is an
  // escape it means, a hyphen's or a backslash's.
  for (std::size_t at = manual.find('\\'); at != std::string::npos; at = manual.find('\\', at + 1))
    EXPECT_TRUE(manual.compare(at, 2, "\\-") == 0 || manual.compare(at, 4, "\\(rs") == 0)
        << manual.substr(at, 12);
}

// The Windows case forbids the bare "XDG", which covers every variable with that beginning and not
// only the two the Linux case asks for.
INSTANTIATE_TEST_SUITE_P(
    Systems, TrapPlacesText,
    ::testing::Values(PlacesCase{"Linux",
                                 files::PathStyle::kPosix,
                                 {"XDG_DATA_HOME", "XDG_DATA_DIRS", "/usr/share"},
                                 {"LOCALAPPDATA", "PROGRAMDATA", "Zelvok Jtag"}},
                      PlacesCase{"Windows",
                                 files::PathStyle::kWindows,
                                 {"LOCALAPPDATA", "PROGRAMDATA", "Zelvok Jtag"},
                                 {"XDG", "/usr/share", ".local"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Looks for samples of each form: a flag, an option with a value, a short and long pair, and a
// section heading. In the man macros .B sets bold and .BI alternates bold and italic, so the
// quoted space after an option belongs to its bold part. The doubled backslashes are C++ escapes;
// the page has a single one before each dash.
TEST(ManPageOptions, HasAParagraphForEveryOptionOfTheTable) {
  const std::string roff = cli::ManPageOptions();
  for (const char* option :
       {".B \"\\-\\-simulate\"", ".BI \"\\-\\-port \" \"lpt1|lpt2\"", ".B \"\\-q, \\-\\-quiet\"",
        ".BI \"\\-\\-poll\\-limit \" \"N\"", ".B \"\\-\\-list\\-ports\"", ".SS Simulation options"})
    EXPECT_NE(roff.find(option), std::string::npos) << option;
  // A help text's own dashes stay hyphens no more: roff would break or drop them.
  EXPECT_NE(roff.find("Status reads a trap command is given"), std::string::npos);
  // A raw double dash after a space would mean that an option named within a help text was copied
  // without its dashes being escaped.
  EXPECT_EQ(roff.find(" --"), std::string::npos);
}

}  // namespace

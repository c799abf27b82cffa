// The program the build runs: its outputs on success, and on a refused source every
// diagnostic on stderr and no output left behind, so that no build goes on with a stale
// image.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/spawned_program.h"
#include "tests/trap/assembled.h"
#include "trap/asm/layout_header.h"

namespace {

using testing_support::RunSpawned;
using testing_support::ScratchDir;

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class St20asmProgram : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.ok()); }
  testing_support::ProgramOutcome Run(const std::string& source) {
    WriteText(dir.Path("t.s"), source);
    return RunSpawned(ZELVOK_ST20ASM_PATH, {dir.Path("t.s"), image, header}, {}, dir);
  }

  ScratchDir dir{"st20asm-test"};
  const std::string image = dir.Path("out/t.bin");
  const std::string header = dir.Path("out/t.h");
};

TEST_F(St20asmProgram, WritesTheImageAndTheHeader) {
  const std::string source = "start: ldc 17\n .word 0\nLimit .equ 4096\n .export start, Limit\n";
  const auto outcome = Run(source);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  const st20asm::Assembly assembly = st20asm::Assemble(source);
  EXPECT_EQ(testing_support::ReadFile(image), assembly.image);
  EXPECT_EQ(testing_support::ReadText(header), st20asm::LayoutHeader(assembly, "t.s"));
}

TEST_F(St20asmProgram, RefusedSourceLeavesNoOutputAndNamesEveryFault) {
  ASSERT_EQ(Run(" add\n").status, 0);
  const auto outcome = Run(" add\n ldx\n ldc 1 2\n");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, dir.Path("t.s") + ":2:2: error: unknown mnemonic 'ldx'\n" +
                             dir.Path("t.s") + ":3:8: error: unexpected number\n");
  EXPECT_FALSE(std::filesystem::exists(image));
  EXPECT_FALSE(std::filesystem::exists(header));
}

TEST_F(St20asmProgram, MissingSourceOrArguments) {
  const auto missing =
      RunSpawned(ZELVOK_ST20ASM_PATH, {dir.Path("none.s"), image, header}, {}, dir);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "st20asm: cannot read " + dir.Path("none.s") + "\n");
  const auto usage = RunSpawned(ZELVOK_ST20ASM_PATH, {dir.Path("none.s")}, {}, dir);
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err, "Usage: st20asm SOURCE OUT.bin OUT_HEADER.h\n");
}

}  // namespace

// Reading the port's base address as the parport driver writes it: the first decimal number,
// and nothing for a text from which no usable register block follows; and the port's holder.
#include "port/linux/parport_base.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "port/lpt_table.h"
#include "tests/port/fake_os_calls.h"

namespace {

TEST(ParseBaseAddr, TheFirstDecimalNumberWhenItIsAUsablePortAddress) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> base;
  };
  const Case cases[] = {
      {"888\t1912\n", 0x378},        // an on-board port and its ECP block
      {"632\n", 0x278},              // no ECP block written at all
      {"59392\t59384\n", 0xE800},    // a PCIe card
      {" 888\t1912\n", 0x378},       // leading blanks are no harm
      {"65533\t0\n", 0xFFFD},        // its control register is the last port there is
      {"65534\t0\n", std::nullopt},  // the control register would lie beyond it
      {"70000\n", std::nullopt},
      {"0\t0\n", std::nullopt},   // a port without a meaningful address
      {"0x378\n", std::nullopt},  // not what the kernel writes
      {"888abc\n", std::nullopt},
      {"-888\n", std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(port::ParseBaseAddr(c.text), c.base);
  }
}

// devices/active holds the name of the device that has claimed the port, or "none".
TEST(ReadPortHolder, TheNameTheKernelGivesTheHolderAndNothingForNoneOrNoFile) {
  struct Case {
    std::optional<std::string> text;  // nothing: no such file (no port, or no parport driver)
    std::optional<std::string> holder;
  };
  const Case cases[] = {
      {"ppdev0\n", "ppdev0"},       {"lp0\n", "lp0"},   {" plip1 \n", "plip1"},
      {"none\n", std::nullopt},     {"", std::nullopt}, {"\n", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    port_testing::FakeOsCalls os;
    if (c.text) os.text_files[port::kLpt1.holder_file] = *c.text;
    EXPECT_EQ(port::ReadPortHolder(os, port::kLpt1.holder_file), c.holder);
  }
}

}  // namespace

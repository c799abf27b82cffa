#include "port/lpt_table.h"

namespace port {

const LptEntry* FindLpt(std::uint16_t usual_base) {
  for (const LptEntry& entry : kLptTable)
    if (entry.usual_base == usual_base) return &entry;
  return nullptr;
}

}  // namespace port

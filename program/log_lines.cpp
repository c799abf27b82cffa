#include "program/log_lines.h"

#include "jtag/hex8.h"

namespace program {

using jtag::Hex8;

std::string FileFailLine(const std::string& name) {
  return "File " + name + "  fail";
}

std::string WriteFailLine(std::uint32_t address, std::uint32_t value) {
  return "ADR YAZILAMADI[" + Hex8(address) + "]=" + Hex8(value);
}

std::string TrapAreaWriteFailLine(std::uint32_t address, std::uint32_t value) {
  return "ADR Yazilamadi[" + Hex8(address) + "]=" + Hex8(value);
}

std::string TrapWptrLine(std::uint32_t wptr) {
  return "Trap_Wptr " + Hex8(wptr);
}

std::string TrapIptrLine(std::uint32_t iptr) {
  return "Trap_Iptr " + Hex8(iptr);
}

std::string TrapPointersFailLine(std::uint32_t iptr) {
  return "Fail Trap adr set Trap_Iptr:" + Hex8(iptr);
}

std::string JtiptrOutOfRangeLine(std::uint32_t jtiptr) {
  return "Init Fail JTiptr : " + Hex8(jtiptr);
}

std::string WorkspaceLine(std::uint32_t wptr) {
  return "Trap_Wptr : " + Hex8(wptr);
}

std::string EraseStartLine(std::uint32_t base) {
  return "ADRyi Sil[" + Hex8(base) + "] : Bekleyiniz!...";
}

std::string WriteStartLine(std::uint32_t base, std::uint32_t length) {
  return "ADR Flasha Yaz [" + Hex8(base) + "] LEN[" + Hex8(length) + "] : Bekleyiniz!...";
}

std::string NotErasedLine(std::uint32_t address) {
  return "Flash Silinmemis [" + Hex8(address) + "]";
}

std::string PieceFailLine(std::uint32_t dest, std::uint32_t status) {
  return "Flash Adres Yazma Hatasi       " + Hex8(dest) + " ACK = " + Hex8(status);
}

std::string ReadStartLine(std::uint32_t base, std::uint32_t length) {
  return "ADR Oku [" + Hex8(base) + "]:LEN[" + Hex8(length) + "]";
}

std::string VerifyStartLine(std::uint32_t base, std::uint32_t length) {
  return "Verify [" + Hex8(base) + "]:LEN[" + Hex8(length) + "]";
}

std::string VerifyFailLine(std::uint32_t address, std::uint64_t differing) {
  return "Verify Fail [" + Hex8(address) + "] " + std::to_string(differing) + " bytes differ";
}

std::string BlankStartLine(std::uint32_t base, std::uint32_t length) {
  return "Blank [" + Hex8(base) + "]:LEN[" + Hex8(length) + "]";
}

std::string BlankFailLine(std::uint32_t address) {
  return "Blank Fail [" + Hex8(address) + "]";
}

}  // namespace program

// Every line the window's commands write in the log and show in its error dialogs, word for
// word, in one table: the window's design fixes them (Turkish, trailing blanks and all), so
// nothing else may spell them. The lines that carry a value are made here too. The JTAG layer,
// below this one, keeps its own two ("Init JTAG", "IDCODE : ") and the CPU table's lines.
#pragma once

#include <cstdint>
#include <string>

namespace program {

// The error dialogs.
inline constexpr const char* kErrorNoPortAtStart = "parelel port tanimlanamadi kontrol et";
inline constexpr const char* kErrorPortNotReady = "LPT Baglanamadi!...                  ";

// Every command.
inline constexpr const char* kLogSeparator = "---------------------";
inline constexpr const char* kLogOutOfMemory = "Bellek Yetersiz";
inline constexpr const char* kLogInternalErrorPrefix = "Hata: ";  // + what went wrong

// Connect.
inline constexpr const char* kLogStopCpu = "Stop CPU";
inline constexpr const char* kLogConnectNoCpu = "CPU Yok , Cihazi yeniden acin            ";
inline constexpr const char* kLogHaltNotConfirmed =
    "Yok  CPU Kontrol, Cihazi yeniden acin            ";
inline constexpr const char* kLogClearTrap = "Clear Trap : Bekleyiniz!...";
inline constexpr const char* kLogLoadTrap = "Load Trap -> Ram : Bekleyiniz!...";
inline constexpr const char* kLogTrapFailed = "Trap :(";
inline constexpr const char* kLogLoadOk = "Load Trap : LEN Ok";
inline constexpr const char* kLogLoadFailed = "Load Trap : LEN Fail";
inline constexpr const char* kLogInitTrap = "Init Trap : Bekleyiniz!...";
inline constexpr const char* kLogStartTrap = "Start Trap  : Bekleyiniz!...";
inline constexpr const char* kLogLoadEmi = "Load EMI : Bekleyiniz!...";
inline constexpr const char* kLogJtiptrUnreadable = "Init Fail (fail read JTiptr)";
inline constexpr const char* kLogInitOk = "Init OK :)";

// The flash commands.
inline constexpr const char* kLogCpuOk = "CPU OK";
inline constexpr const char* kLogCpuMissing = "CPU Yok ";
inline constexpr const char* kLogWptrUnreadable = "Trap_Wptr Okunamadi";
inline constexpr const char* kLogWptrImplausible = "Trap_Wptr Gecersiz";
inline constexpr const char* kLogEraseDone = "Silme Tamam   !!!";
inline constexpr const char* kLogTrapNoAnswer = "Yok ";
inline constexpr const char* kLogStagingFailed = "RAM Yukleme Basarisiz";
inline constexpr const char* kLogWriteDone = "Flash Yazildi  ";
inline constexpr const char* kLogReadDone = "ADR Okundu";
inline constexpr const char* kLogVerifyOk = "Verify OK";
inline constexpr const char* kLogBlankOk = "Blank OK";

// "File " + name + "  fail": a file that could not be opened, read or written.
std::string FileFailLine(const std::string& name);

// "ADR YAZILAMADI[" + hex8(address) + "]=" + hex8(value): a word write the target did not
// acknowledge.
std::string WriteFailLine(std::uint32_t address, std::uint32_t value);

// Connect: "ADR Yazilamadi[address]=value" for the trap area's clear (its own spelling),
// "Trap_Wptr X" and "Trap_Iptr X", "Fail Trap adr set Trap_Iptr:X", "Init Fail JTiptr : X".
std::string TrapAreaWriteFailLine(std::uint32_t address, std::uint32_t value);
std::string TrapWptrLine(std::uint32_t wptr);
std::string TrapIptrLine(std::uint32_t iptr);
std::string TrapPointersFailLine(std::uint32_t iptr);
std::string JtiptrOutOfRangeLine(std::uint32_t jtiptr);

// The flash commands' lines with their addresses: "Trap_Wptr : X", "ADRyi Sil[X] :
// Bekleyiniz!...", "ADR Flasha Yaz [X] LEN[N] : Bekleyiniz!...", "Flash Silinmemis [X]",
// "Flash Adres Yazma Hatasi       X ACK = S", "ADR Oku [X]:LEN[N]", "Verify [X]:LEN[N]",
// "Verify Fail [X] N bytes differ", "Blank [X]:LEN[N]", "Blank Fail [X]".
std::string WorkspaceLine(std::uint32_t wptr);
std::string EraseStartLine(std::uint32_t base);
std::string WriteStartLine(std::uint32_t base, std::uint32_t length);
std::string NotErasedLine(std::uint32_t address);
std::string PieceFailLine(std::uint32_t dest, std::uint32_t status);
std::string ReadStartLine(std::uint32_t base, std::uint32_t length);
std::string VerifyStartLine(std::uint32_t base, std::uint32_t length);
std::string VerifyFailLine(std::uint32_t address, std::uint64_t differing);
std::string BlankStartLine(std::uint32_t base, std::uint32_t length);
std::string BlankFailLine(std::uint32_t address);

}  // namespace program

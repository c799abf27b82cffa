// A stand-in for the port-I/O DLLs a user installs on Windows, built by the same compiler as
// the program: as inpout32.dll or inpoutx64.dll (ZELVOK_STANDIN_INPOUT) it exports Out32, Inp32
// and IsInpOutDriverOpen, as WinRing0.dll or WinRing0x64.dll (ZELVOK_STANDIN_WINRING0)
// InitializeOls, DeinitializeOls, WriteIoPortByte and ReadIoPortByte. Like the real DLLs, its
// calls are WINAPI under undecorated names (the build links it with --kill-at), so that a
// 32-bit program calling them with another convention or by a decorated name fails. It reaches no
// port: it writes down every call, in order, and answers reads with a status byte the test chose.
// Its own exports let a test that loads it too read and clear the record and set whether the driver
// opens; with ZELVOK_STANDIN_RECORD=FILE in the environment the record is written to FILE as the
// process ends, for a whole program's run.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string g_record;           // one line per call: "Out32 0378 0A"
BOOL g_driver_open = TRUE;      // what the open call answers
unsigned char g_status = 0x7F;  // what a read answers: every line high but the busy bit

void Note(const char* call, unsigned port = 0x10000, int value = -1) {
  char line[64];
  if (port > 0xFFFF) {
    std::snprintf(line, sizeof line, "%s\n", call);
  } else if (value < 0) {
    std::snprintf(line, sizeof line, "%s %04X\n", call, port);
  } else {
    std::snprintf(line, sizeof line, "%s %04X %02X\n", call, port, static_cast<unsigned>(value));
  }
  g_record += line;
}

}  // namespace

extern "C" {

#ifdef ZELVOK_STANDIN_INPOUT
__declspec(dllexport) void WINAPI Out32(short port, short value) {
  Note("Out32", static_cast<unsigned short>(port), static_cast<unsigned char>(value));
}
__declspec(dllexport) short WINAPI Inp32(short port) {
  Note("Inp32", static_cast<unsigned short>(port));
  return g_status;
}
__declspec(dllexport) BOOL WINAPI IsInpOutDriverOpen() {
  Note("IsInpOutDriverOpen");
  return g_driver_open;
}
#endif

#ifdef ZELVOK_STANDIN_WINRING0
__declspec(dllexport) BOOL WINAPI InitializeOls() {
  Note("InitializeOls");
  return g_driver_open;
}
__declspec(dllexport) void WINAPI DeinitializeOls() {
  Note("DeinitializeOls");
}
__declspec(dllexport) void WINAPI WriteIoPortByte(WORD port, BYTE value) {
  Note("WriteIoPortByte", port, value);
}
__declspec(dllexport) BYTE WINAPI ReadIoPortByte(WORD port) {
  Note("ReadIoPortByte", port);
  return g_status;
}
#endif

// The test's own controls.
__declspec(dllexport) int ZelvokStandInRecord(char* text, int room) {
  const int length = static_cast<int>(g_record.size());
  if (text != nullptr && room > length) std::memcpy(text, g_record.c_str(), g_record.size() + 1);
  return length;
}
__declspec(dllexport) void ZelvokStandInClear() {
  g_record.clear();
}
__declspec(dllexport) void ZelvokStandInSetDriverOpen(BOOL open) {
  g_driver_open = open;
}
__declspec(dllexport) void ZelvokStandInSetStatus(BYTE status) {
  g_status = status;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) {
    if (const char* file = std::getenv("ZELVOK_STANDIN_RECORD")) {
      if (std::FILE* out = std::fopen(file, "ab")) {
        std::fputs(g_record.c_str(), out);
        std::fclose(out);
      }
    }
  }
  return TRUE;
}

}  // extern "C"

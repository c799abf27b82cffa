// The port access calls of Windows: the port-I/O DLL, the Ports class of SetupAPI for the port's
// resources, and a named mutex per port.
#include <windows.h>
// After windows.h, which they need.
#include <cfgmgr32.h>
#include <devguid.h>
#include <setupapi.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <vector>

#include "port/lpt_port.h"
#include "port/os_calls.h"
#include "port/windows/windows_text.h"

namespace port {
namespace {

// GetVersionExA's record as the start-up query fills it: its size field must say 148 bytes.
constexpr DWORD kVersionInfoSize = 148;
static_assert(sizeof(OSVERSIONINFOA) == kVersionInfoSize);
constexpr std::size_t kPathRoom = 32768;  // the longest path the wide calls take
inline constexpr const wchar_t* kPortNameValue = L"PortName";  // "LPT1" in the device's key
constexpr DWORDLONG kHighestBase = 0x10000 - 3;  // the three registers must fit below 0x10000
constexpr wchar_t kSeparator = L'\\';

std::string DirectoryOf(const std::wstring& path) {
  const std::size_t slash = path.rfind(kSeparator);
  return slash == std::wstring::npos ? std::string() : Utf8FromWide(path.substr(0, slash + 1));
}

// The first I/O range of a device node's allocated (else boot) configuration.
std::optional<std::uint16_t> FirstIoBase(DEVINST device) {
  for (const ULONG kind : {ALLOC_LOG_CONF, BOOT_LOG_CONF}) {
    LOG_CONF conf = 0;
    if (CM_Get_First_Log_Conf(&conf, device, kind) != CR_SUCCESS) continue;
    RES_DES descriptor = 0;
    std::optional<std::uint16_t> base;
    if (CM_Get_Next_Res_Des(&descriptor, conf, ResType_IO, nullptr, 0) == CR_SUCCESS) {
      ULONG size = 0;
      if (CM_Get_Res_Des_Data_Size(&size, descriptor, 0) == CR_SUCCESS && size >= sizeof(IO_DES)) {
        std::vector<BYTE> data(size);
        if (CM_Get_Res_Des_Data(descriptor, data.data(), size, 0) == CR_SUCCESS) {
          IO_DES header{};
          std::memcpy(&header, data.data(), sizeof header);
          if (header.IOD_Alloc_Base != 0 && header.IOD_Alloc_Base <= kHighestBase)
            base = static_cast<std::uint16_t>(header.IOD_Alloc_Base);
        }
      }
      CM_Free_Res_Des_Handle(descriptor);
    }
    CM_Free_Log_Conf_Handle(conf);
    if (base) return base;
  }
  return std::nullopt;
}

bool NamedAs(HDEVINFO set, SP_DEVINFO_DATA& info, const std::wstring& name) {
  HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
  if (key == INVALID_HANDLE_VALUE) return false;
  wchar_t value[64] = {};
  DWORD size = sizeof value - sizeof value[0];
  DWORD type = 0;
  const bool read = RegQueryValueExW(key, kPortNameValue, nullptr, &type,
                                     reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return read && type == REG_SZ && _wcsicmp(value, name.c_str()) == 0;
}

class SystemCalls final : public OsCalls {
 public:
  int ModuleExists(const std::string& path) override {
    return GetFileAttributesW(WideFromUtf8(path).c_str()) == INVALID_FILE_ATTRIBUTES ? ENOENT : 0;
  }

  std::vector<std::string> ModuleDirectories() override {
    std::vector<std::string> directories;
    std::wstring path(kPathRoom, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), kPathRoom);
    if (length > 0 && length < kPathRoom) {
      path.resize(length);
      const std::string directory = DirectoryOf(path);
      if (!directory.empty()) directories.push_back(directory);
    }
    wchar_t system[MAX_PATH] = {};
    const UINT system_length = GetSystemDirectoryW(system, MAX_PATH);
    if (system_length > 0 && system_length < MAX_PATH)
      directories.push_back(Utf8FromWide(system) + "\\");
    return directories;
  }

  int OpenModule(const std::string& path, SystemHandle& module) override {
    const std::wstring wide = WideFromUtf8(path);
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return ENOENT;
    // A DLL that will not load must not stop the program with a dialog box.
    DWORD old_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
    HMODULE loaded = LoadLibraryW(wide.c_str());
    const DWORD error = GetLastError();
    SetThreadErrorMode(old_mode, nullptr);
    if (loaded == nullptr) return error == ERROR_MOD_NOT_FOUND ? ENOENT : static_cast<int>(error);
    module = reinterpret_cast<SystemHandle>(loaded);
    return 0;
  }
  void* FindExport(SystemHandle module, const char* name) override {
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
  }
  void CloseModule(SystemHandle module) override { FreeLibrary(reinterpret_cast<HMODULE>(module)); }

  int LockName(const std::string& name, SystemHandle& lock) override {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, WideFromUtf8(name).c_str());
    const DWORD error = GetLastError();
    // Another user's instance holds a mutex this user may not even open.
    if (mutex == nullptr) return error == ERROR_ACCESS_DENIED ? EBUSY : static_cast<int>(error);
    if (error == ERROR_ALREADY_EXISTS) {
      CloseHandle(mutex);
      return EBUSY;
    }
    lock = reinterpret_cast<SystemHandle>(mutex);
    return 0;
  }
  void UnlockName(SystemHandle lock) override { CloseHandle(reinterpret_cast<HANDLE>(lock)); }

  std::optional<std::uint16_t> PortResourceBase(const char* port_name) override {
    HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::wstring name = WideFromUtf8(port_name);
    std::optional<std::uint16_t> base;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    for (DWORD index = 0; !base && SetupDiEnumDeviceInfo(set, index, &info); ++index) {
      if (NamedAs(set, info, name)) base = FirstIoBase(info.DevInst);
    }
    SetupDiDestroyDeviceInfoList(set);
    return base;
  }
};

}  // namespace

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Utf8FromWide(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length,
                      nullptr, nullptr);
  return narrow;
}

std::string SystemOsFamily() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = kVersionInfoSize;
  GetVersionExA(&version);  // its success is not looked at: a zero platform names no family
  switch (version.dwPlatformId) {
    case VER_PLATFORM_WIN32_NT:
      return kOsFamilyNt;
    case VER_PLATFORM_WIN32_WINDOWS:
      return kOsFamily9x;
    default:
      return {};
  }
}

OsCalls& SystemOsCalls() {
  static SystemCalls calls;
  return calls;
}

}  // namespace port

// The file calls of Windows: wide (UTF-16) paths, handles, a temporary file that the system
// deletes when it is closed until it is complete, and the replace of ReplaceFileW or
// MoveFileExW. Windows' error codes are mapped onto the <cerrno> numbers the logic knows, and
// worded as on Linux, so that a reason reads the same on both systems.
#include <windows.h>
// After windows.h, which they need.
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <cwctype>

#include "files/file_calls.h"
#include "port/windows/windows_text.h"

namespace files {
namespace {

using port::Utf8FromWide;
using port::WideFromUtf8;

constexpr std::size_t kPathRoom = 32768;  // the longest path the wide calls take
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kQueryOnly = 0;            // opens a handle that reads nothing, for its type only
constexpr DWORD kWholeFileLow = MAXDWORD;  // a lock's length: every byte the file can have
constexpr DWORD kWholeFileHigh = MAXDWORD;
constexpr unsigned kGoldenRatio32 = 2654435761U;  // spreads a small seed over all 32 bits
// Pipes are named below this prefix; opening one to look at it would connect to it.
inline constexpr const wchar_t* kPipePrefixes[] = {L"\\\\.\\pipe\\", L"\\\\?\\pipe\\"};
inline constexpr const wchar_t* kDevicePrefix = L"\\\\.\\";
// The names Windows keeps for devices in every directory, with or without an extension.
inline constexpr const wchar_t* kDeviceNames[] = {L"NUL",     L"CON", L"CONIN$",
                                                  L"CONOUT$", L"AUX", L"PRN"};
inline constexpr const wchar_t* kNumberedDevices[] = {L"COM", L"LPT"};  // COM1..COM9, LPT1..LPT9

HANDLE Raw(FileHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

FileHandle Held(HANDLE handle) {
  return reinterpret_cast<FileHandle>(handle);
}

// Windows' error as the <cerrno> number that means the same to the logic.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_MOD_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
      return EBUSY;
    case ERROR_LOCK_VIOLATION:
      return EWOULDBLOCK;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_PIPE_BUSY:
      return ENXIO;  // no instance of the pipe waits for a writer: nobody reads it
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_FILENAME_EXCED_RANGE:
      return EINVAL;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION:
      return EOPNOTSUPP;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EIO;
  }
}

int LastError() {
  return ErrnoOf(GetLastError());
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  const std::size_t length = std::wcslen(prefix);
  return text.size() >= length && _wcsnicmp(text.c_str(), prefix, length) == 0;
}

bool IsPipeName(const std::wstring& path) {
  for (const wchar_t* prefix : kPipePrefixes)
    if (StartsWithNoCase(path, prefix)) return true;
  return false;
}

// NUL, CON, COM1 and the like, in any directory and with any extension, or below \\.\.
bool IsDeviceName(std::wstring path) {
  if (StartsWithNoCase(path, kDevicePrefix)) return true;
  const std::size_t slash = path.find_last_of(L"\\/:");
  if (slash != std::wstring::npos) path.erase(0, slash + 1);
  const std::size_t dot = path.find(L'.');
  if (dot != std::wstring::npos) path.erase(dot);
  while (!path.empty() && path.back() == L' ') path.pop_back();
  for (const wchar_t* name : kDeviceNames)
    if (_wcsicmp(path.c_str(), name) == 0) return true;
  for (const wchar_t* stem : kNumberedDevices) {
    if (path.size() == 4 && StartsWithNoCase(path, stem) && path[3] >= L'1' && path[3] <= L'9')
      return true;
  }
  return false;
}

PathKind KindOf(HANDLE handle) {
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
    case FILE_TYPE_PIPE:
      return PathKind::kStream;
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      if (!GetFileInformationByHandle(handle, &info)) return PathKind::kOther;
      return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kDirectory
                                                                : PathKind::kRegular;
    }
    default:
      return PathKind::kOther;
  }
}

int SetDeleteOnClose(HANDLE handle, bool on) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = on ? TRUE : FALSE;
  if (SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition))
    return 0;
  return LastError();
}

}  // namespace

int FileCalls::Status(const std::string& path, PathStatus& status) {
  const std::wstring wide = WideFromUtf8(path);
  status.ownership = {};
  if (IsPipeName(wide) || IsDeviceName(wide)) {
    status.kind = PathKind::kStream;
    return 0;
  }
  HANDLE handle = CreateFileW(wide.c_str(), kQueryOnly, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  status.kind = KindOf(handle);
  CloseHandle(handle);
  return 0;
}

int FileCalls::Exists(const std::string& path) {
  if (GetFileAttributesW(WideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
  return LastError();
}

int FileCalls::Resolve(const std::string& path, std::string& resolved) {
  std::wstring full(kPathRoom, L'\0');
  const DWORD length =
      GetFullPathNameW(WideFromUtf8(path).c_str(), kPathRoom, full.data(), nullptr);
  if (length == 0 || length >= kPathRoom) return length == 0 ? LastError() : EINVAL;
  full.resize(length);
  resolved = Utf8FromWide(full);
  return 0;
}

int FileCalls::MayAccess(const std::string& path, Access access) {
  const std::wstring wide = WideFromUtf8(path);
  if (access == Access::kWriteFile) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    if (attributes & FILE_ATTRIBUTE_READONLY) return EACCES;
  }
  // The right to write the file, or to add one to the directory, asked of the system by an
  // open that changes nothing.
  const DWORD wanted = access == Access::kWriteFile ? GENERIC_WRITE : FILE_ADD_FILE;
  HANDLE handle = CreateFileW(wide.c_str(), wanted, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  CloseHandle(handle);
  return 0;
}

int FileCalls::KernelFileSystem(const std::string& /*path*/, std::string& name) {
  // Windows keeps no kernel views among the files.
  name.clear();
  return 0;
}

int FileCalls::OpenStream(const std::string& path, FileHandle& handle) {
  HANDLE opened =
      CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastError();
  handle = Held(opened);
  return 0;
}

int FileCalls::CreateUnnamed(const std::string& /*directory*/, FileHandle& /*handle*/) {
  return EOPNOTSUPP;  // every file has a name here; CreateNew's goes with its close instead
}

int FileCalls::NameUnnamed(FileHandle /*handle*/, const std::string& /*name*/) {
  return EOPNOTSUPP;
}

int FileCalls::CreateNew(const std::string& path, FileHandle& handle) {
  HANDLE created = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) return LastError();
  // Deleted at its close, and so when the program ends in any way, until it is complete. A
  // file system that cannot mark it leaves the removal to the program.
  SetDeleteOnClose(created, true);
  handle = Held(created);
  return 0;
}

int FileCalls::KeepOnClose(FileHandle handle) {
  return SetDeleteOnClose(Raw(handle), false);
}

int FileCalls::Write(FileHandle handle, const void* data, std::size_t size, std::size_t& written) {
  written = 0;
  DWORD done = 0;
  const DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  if (!WriteFile(Raw(handle), data, chunk, &done, nullptr)) return LastError();
  written = done;
  return 0;
}

int FileCalls::KeepOwnership(FileHandle /*handle*/, const FileOwnership& /*ownership*/) {
  return 0;  // the replace itself keeps the replaced file's security and attributes
}

int FileCalls::Flush(FileHandle handle) {
  return FlushFileBuffers(Raw(handle)) ? 0 : LastError();
}

int FileCalls::Close(FileHandle handle) {
  return CloseHandle(Raw(handle)) ? 0 : LastError();
}

int FileCalls::Replace(const std::string& from, const std::string& to, bool existing) {
  const std::wstring source = WideFromUtf8(from);
  const std::wstring destination = WideFromUtf8(to);
  // ReplaceFileW keeps what the user gave the old file: its security, attributes and streams.
  if (existing && ReplaceFileW(destination.c_str(), source.c_str(), nullptr,
                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
    return 0;
  // A new name, or a volume on which ReplaceFileW cannot: the rename that waits for the disk.
  if (MoveFileExW(source.c_str(), destination.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  return LastError();
}

int FileCalls::SyncDirectory(const std::string& /*directory*/) {
  return 0;  // MOVEFILE_WRITE_THROUGH has put the rename on the disk already
}

int FileCalls::Remove(const std::string& path) {
  return DeleteFileW(WideFromUtf8(path).c_str()) ? 0 : LastError();
}

int FileCalls::OpenForReading(const std::string& path, bool /*wait_for_writer*/,
                              FileHandle& handle) {
  // Directories open too, so that Measure can say what they are.
  HANDLE opened =
      CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastError();
  handle = Held(opened);
  return 0;
}

int FileCalls::Measure(FileHandle handle, bool& regular, std::uint64_t& length) {
  regular = KindOf(Raw(handle)) == PathKind::kRegular;
  if (!regular) return 0;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(Raw(handle), &size)) return LastError();
  length = static_cast<std::uint64_t>(size.QuadPart);
  return 0;
}

int FileCalls::LockShared(FileHandle handle) {
  OVERLAPPED whole{};
  if (LockFileEx(Raw(handle), LOCKFILE_FAIL_IMMEDIATELY, 0, kWholeFileLow, kWholeFileHigh, &whole))
    return 0;
  return LastError();
}

int FileCalls::Read(FileHandle handle, void* data, std::size_t size, std::size_t& got) {
  got = 0;
  DWORD done = 0;
  const DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  if (ReadFile(Raw(handle), data, chunk, &done, nullptr)) {
    got = done;
    return 0;
  }
  // A pipe whose writer closed it has come to its end.
  const DWORD error = GetLastError();
  return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : ErrnoOf(error);
}

int FileCalls::ReadAt(FileHandle handle, std::uint64_t offset, void* data, std::size_t size,
                      std::size_t& got) {
  got = 0;
  // A read at an offset moves a synchronous handle's position: put it back afterwards.
  LARGE_INTEGER here{};
  const LARGE_INTEGER none{};
  if (!SetFilePointerEx(Raw(handle), none, &here, FILE_CURRENT)) return LastError();
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & MAXDWORD);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD done = 0;
  const DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  const bool read = ReadFile(Raw(handle), data, chunk, &done, &at);
  const DWORD error = GetLastError();
  SetFilePointerEx(Raw(handle), here, nullptr, FILE_BEGIN);
  if (!read) return error == ERROR_HANDLE_EOF ? 0 : ErrnoOf(error);
  got = done;
  return 0;
}

bool FileCalls::IsTerminal(FileHandle handle) {
  DWORD mode = 0;
  return GetFileType(Raw(handle)) == FILE_TYPE_CHAR && GetConsoleMode(Raw(handle), &mode);
}

void FileCalls::RandomBytes(std::uint8_t* data, std::size_t size) {
  if (BCryptGenRandom(nullptr, data, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) ==
      0)
    return;
  static unsigned counter = 0;
  const unsigned seed = static_cast<unsigned>(GetCurrentProcessId()) * kGoldenRatio32 +
                        static_cast<unsigned>(GetTickCount64()) + ++counter;
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed >> i);
}

FileCalls& SystemFileCalls() {
  static FileCalls calls;
  return calls;
}

std::string ErrorText(int error) {
  // glibc's words, so that a reason reads the same on both systems.
  struct Words {
    int error;
    const char* text;
  };
  static constexpr std::array<Words, 21> kWords{{
      {ENOENT, "No such file or directory"},
      {EACCES, "Permission denied"},
      {EBUSY, "Device or resource busy"},
      {EWOULDBLOCK, "Resource temporarily unavailable"},
      {EEXIST, "File exists"},
      {ENOSPC, "No space left on device"},
      {EPIPE, "Broken pipe"},
      {ENXIO, "No such device or address"},
      {EINVAL, "Invalid argument"},
      {ENOTDIR, "Not a directory"},
      {EISDIR, "Is a directory"},
      {EOPNOTSUPP, "Operation not supported"},
      {EFBIG, "File too large"},
      {ENOMEM, "Cannot allocate memory"},
      {EBADF, "Bad file descriptor"},
      {EMFILE, "Too many open files"},
      {EIO, "Input/output error"},
      {EINTR, "Interrupted system call"},
      {ENOSYS, "Function not implemented"},
      {EAGAIN, "Resource temporarily unavailable"},
      {EPERM, "Operation not permitted"},
  }};
  for (const Words& words : kWords)
    if (words.error == error) return words.text;
  return std::strerror(error);
}

PathStyle SystemPathStyle() {
  return PathStyle::kWindows;
}

std::string ExecutablePath() {
  std::wstring path(kPathRoom, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), kPathRoom);
  if (length == 0 || length >= kPathRoom) return {};
  path.resize(length);
  return Utf8FromWide(path);
}

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
  // The wide command line: argv holds the words in the code page, which cannot spell every name.
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (words == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(words[i]));
  LocalFree(words);
  return arguments;
}

FileHandle StandardHandle(StandardStream which) {
  const DWORD id = which == StandardStream::kInput    ? STD_INPUT_HANDLE
                   : which == StandardStream::kOutput ? STD_OUTPUT_HANDLE
                                                      : STD_ERROR_HANDLE;
  return Held(GetStdHandle(id));
}

FileHandle TakeStandardStream(StandardStream which, bool& was_closed) {
  const int crt = which == StandardStream::kInput ? 0 : which == StandardStream::kOutput ? 1 : 2;
  const DWORD id = which == StandardStream::kInput    ? STD_INPUT_HANDLE
                   : which == StandardStream::kOutput ? STD_OUTPUT_HANDLE
                                                      : STD_ERROR_HANDLE;
  // Bytes as they are: no CR before LF, no end at 0x1A.
  _setmode(crt, _O_BINARY);
  HANDLE handle = GetStdHandle(id);
  was_closed = handle == nullptr || handle == INVALID_HANDLE_VALUE;
  if (was_closed) {
    handle = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
    SetStdHandle(id, handle);
  }
  return Held(handle);
}

FileHandle HandleOf(std::FILE* stream) {
  return static_cast<FileHandle>(_get_osfhandle(_fileno(stream)));
}

}  // namespace files

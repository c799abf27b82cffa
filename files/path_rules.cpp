#include "files/path_rules.h"

namespace files {
namespace {

constexpr char kPosixSeparator = '/';
constexpr char kWindowsSeparator = '\\';
constexpr char kDriveColon = ':';  // "C:" names a Windows drive

bool Windows(PathStyle style) {
  return style == PathStyle::kWindows;
}

// "C:..." on Windows.
bool HasDrive(const std::string& path, PathStyle style) {
  return Windows(style) && path.size() >= 2 && path[1] == kDriveColon;
}

}  // namespace

bool IsSeparator(char c, PathStyle style) {
  return c == kPosixSeparator || (Windows(style) && c == kWindowsSeparator);
}

std::string DirectoryPart(const std::string& path, PathStyle style) {
  std::size_t end = path.size();
  while (end > 0 && !IsSeparator(path[end - 1], style)) --end;
  return path.substr(0, end);
}

std::string DirectoryOf(const std::string& path, PathStyle style) {
  const std::size_t slash = DirectoryPart(path, style).size();
  if (slash == 0) return HasDrive(path, style) && path.size() > 2 ? path.substr(0, 2) : ".";
  const bool root = slash == 1 || (HasDrive(path, style) && slash == 3);
  return path.substr(0, root ? slash : slash - 1);
}

std::string LeafOf(const std::string& path, PathStyle style) {
  const std::size_t start = DirectoryPart(path, style).size();
  return path.substr(start == 0 && HasDrive(path, style) ? 2 : start);
}

std::string InDirectory(const std::string& directory, const std::string& name, PathStyle style) {
  if (!directory.empty() && IsSeparator(directory.back(), style)) return directory + name;
  return directory + (Windows(style) ? kWindowsSeparator : kPosixSeparator) + name;
}

bool IsAbsolute(const std::string& path, PathStyle style) {
  if (!Windows(style)) return !path.empty() && path.front() == kPosixSeparator;
  if (path.size() >= 3 && HasDrive(path, style) && IsSeparator(path[2], style)) return true;
  return path.size() >= 2 && IsSeparator(path[0], style) && IsSeparator(path[1], style);
}

}  // namespace files

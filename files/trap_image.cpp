/*
 * Lists the paths where a trap image may lie, picks the first that is a regular file, reads an
 * image whole into memory and words the message for one that could not be had. The list and the
 * choice reach the system through the functions of a TrapSearchEnvironment, so they run unchanged
 * on a made-up one. A TrapImageSource wraps either this search or one fixed path, and which of its
 * functions are set later decides how a failure is worded.
 */
#include "files/trap_image.h"

#include <cstdlib>
#include <new>

#include "files/executable_directory.h"
#include "files/image_input.h"
#include "files/path_rules.h"

namespace files {
namespace {

inline constexpr const char* kDataHomeVariable = "XDG_DATA_HOME";
inline constexpr const char* kDataDirsVariable = "XDG_DATA_DIRS";
inline constexpr const char* kHomeVariable = "HOME";
// Begins with a slash because it is appended to the home directory with a plain +.
inline constexpr const char* kDefaultDataHomeBelowHome = "/.local/share";
inline constexpr const char* kDefaultDataDirs = "/usr/local/share:/usr/share";
constexpr char kListSeparator = ':';
inline constexpr const char* kLocalAppDataVariable = "LOCALAPPDATA";  // the user's, not roaming
inline constexpr const char* kProgramDataVariable = "PROGRAMDATA";    // every user's

// A variable that is set but empty counts as unset, so the callers' defaults apply to it too.
std::optional<std::string> NonEmpty(const TrapSearchEnvironment& env, const char* variable) {
  std::optional<std::string> value = env.getenv(variable);
  if (value && value->empty()) value.reset();
  return value;
}

}  // namespace

std::vector<std::string> TrapImageCandidates(const std::string& name,
                                             const TrapSearchEnvironment& env) {
  // Joined without adding a separator, so the directory must bring its own. This entry depends on
  // no variable: the list is never empty, and FindTrapImage may call front() on it.
  std::vector<std::string> candidates{env.executable_directory + name};
  if (env.style == PathStyle::kWindows) {
    for (const char* variable : {kLocalAppDataVariable, kProgramDataVariable}) {
      const std::optional<std::string> directory = NonEmpty(env, variable);
      if (directory && IsAbsolute(*directory, PathStyle::kWindows))
        candidates.push_back(
            InDirectory(*directory, kWindowsDataSubdirectory + name, PathStyle::kWindows));
    }
    return candidates;
  }

  std::optional<std::string> data_home = NonEmpty(env, kDataHomeVariable);
  if (!data_home) {
    if (const auto home = NonEmpty(env, kHomeVariable))
      data_home = *home + kDefaultDataHomeBelowHome;
  }
  // Tested after the default is built, so a relative HOME is dropped as well: "me" gives
  // "me/.local/share". A relative XDG_DATA_HOME is dropped without falling back to HOME.
  if (data_home && IsAbsolute(*data_home, PathStyle::kPosix))
    candidates.push_back(InDirectory(*data_home, kDataSubdirectory + name, PathStyle::kPosix));

  const std::string dirs = NonEmpty(env, kDataDirsVariable).value_or(kDefaultDataDirs);
  std::size_t start = 0;
  // With "/a::/b" (size 6) start goes 0, 3, 4 and then 7, which ends the loop; the pieces are
  // "/a", an empty one that is skipped, and "/b". A start equal to the size is still valid for
  // substr, one beyond it would throw.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(kListSeparator, start);
    if (end == std::string::npos) end = dirs.size();
    const std::string directory = dirs.substr(start, end - start);
    if (IsAbsolute(directory, PathStyle::kPosix))
      candidates.push_back(InDirectory(directory, kDataSubdirectory + name, PathStyle::kPosix));
    start = end + 1;
  }
  return candidates;
}

std::string FindTrapImage(const std::string& name, const TrapSearchEnvironment& env) {
  const std::vector<std::string> candidates = TrapImageCandidates(name, env);
  for (const std::string& path : candidates)
    if (env.is_file(path)) return path;
  return candidates.front();
}

TrapSearchEnvironment SystemTrapSearchEnvironment() {
  TrapSearchEnvironment env;
  env.executable_directory = ExecutableDirectory();
  // Null must be caught before the string is built from it. The value is copied because a later
  // change of the environment may overwrite what getenv points to.
  env.getenv = [](const char* variable) -> std::optional<std::string> {
    const char* value = std::getenv(variable);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  // The kind is looked at only once Status has succeeded. A directory with the image's name does
  // not count, so the search goes on past it.
  env.is_file = [](const std::string& path) {
    PathStatus seen;
    return SystemFileCalls().Status(path, seen) == 0 && seen.kind == PathKind::kRegular;
  };
  env.style = SystemPathStyle();
  return env;
}

// Each of the three functions builds a new environment when called, so a variable or file changed
// between two calls is seen by the second.
TrapImageSource SearchedTrapImage() {
  TrapImageSource source;
  source.locate = [](const std::string& name) {
    return FindTrapImage(name, SystemTrapSearchEnvironment());
  };
  source.places = [](const std::string& name) {
    return TrapImageCandidates(name, SystemTrapSearchEnvironment());
  };
  source.is_file = [](const std::string& path) {
    return SystemTrapSearchEnvironment().is_file(path);
  };
  source.style = SystemPathStyle();
  return source;
}

TrapImageRead ReadTrapImage(const std::string& path) {
  TrapImageRead read;
  ImageInput input;
  if (!input.Open(path)) {
    read.error = input.Error();
    return read;
  }
  read.opened = true;
  read.length = input.Length();
  // Checked before the resize, so a huge length allocates nothing and the cast to size_t below
  // loses nothing: 1048575 bytes pass, 1048576 are refused.
  if (read.length >= kTrapImageLimit) {
    read.error = std::to_string(read.length) +
                 " bytes, 1 MiB or more, which no trap handler is: it must fit into the board's "
                 "RAM from the trap's load address on, with its mailbox after it";
    return read;
  }
  try {
    read.bytes.resize(static_cast<std::size_t>(read.length));
  } catch (const std::bad_alloc&) {
    read.error = "not enough memory to hold it";
    return read;
  }
  read.ok = input.ReadNext(read.bytes.data(), read.bytes.size());
  // A failed read may have filled part of the buffer; clearing it keeps a partial image from being
  // used, while `opened` and `length` still tell what was found.
  if (!read.ok) {
    read.error = input.Error();
    read.bytes.clear();
  }
  return read;
}

namespace {

std::string Searched(const std::vector<std::string>& places) {
  std::string text;
  // The first place gets the lead-in and later ones a comma; an empty list gives an empty text.
  const char* separator = "; searched, in order: ";
  for (const std::string& place : places) {
    text += separator + place;
    separator = ", ";
  }
  return text;
}

}  // namespace

std::string TrapImageProblem(const TrapImageSource& source, const std::string& name,
                             const std::string& path, const std::string& reason) {
  if (!source.places) return "cannot read " + path + ": " + reason;
  const std::vector<std::string> places = source.places(name);
  // The path is tested anew, after the failure. If it is no file, `reason` is dropped for the
  // advice; if it is one, the reason stays and the searched places follow it.
  if (source.is_file && !source.is_file(path)) return NoTrapImageReason(name, places, source.style);
  return "cannot read " + path + ": " + reason + Searched(places);
}

std::string NoTrapImageReason(const std::string& name, const std::vector<std::string>& places,
                              PathStyle style) {
  const bool windows = style == PathStyle::kWindows;
  std::string text =
      "no " + name + " found, and erase and write need it: the tool's own trap " +
      "handler comes with it (" +
      (windows ? std::string("in the ZIP, beside the .exe files") + "; unpack the whole ZIP again"
               : std::string("the package installs it as ") + kPackagedTrapImage +
                     "; install the package again") +
      ")";
  // The user's own place is searched before every system-wide one.
  constexpr std::size_t kUsersOwn = 1;
  if (places.size() > kUsersOwn)
    text += ", or put a " + name + " of your own at " + places[kUsersOwn] + " or beside the " +
            "program, where it is found first";
  return text + Searched(places);
}

TrapImageSource TrapImageAt(const std::string& path) {
  return TrapImageAs(path, path);
}

TrapImageSource TrapImageAs(const std::string& name, const std::string& path) {
  TrapImageSource source;
  source.name = name;
  // The path is captured by value because the function outlives the caller's string, and the name
  // asked for is ignored. `places` stays unset, which makes TrapImageProblem report this one path
  // without a search list.
  source.locate = [path](const std::string&) { return path; };
  return source;
}

}  // namespace files

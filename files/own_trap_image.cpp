#include "files/own_trap_image.h"

#include <cstring>
#include <optional>

namespace files {
namespace {

// The variables that lead to the user's own data directory, not the system's.
constexpr const char* kUserVariables[] = {"XDG_DATA_HOME", "HOME", "LOCALAPPDATA"};

TrapSearchEnvironment WithoutUserDirectories(TrapSearchEnvironment env) {
  env.getenv = [getenv = env.getenv](const char* variable) -> std::optional<std::string> {
    for (const char* user : kUserVariables)
      if (std::strcmp(variable, user) == 0) return std::nullopt;
    return getenv(variable);
  };
  return env;
}

}  // namespace

std::vector<std::string> OwnTrapImageCandidates(const std::string& name,
                                                const TrapSearchEnvironment& env) {
  return TrapImageCandidates(name, WithoutUserDirectories(env));
}

TrapImageSource OwnTrapImage() {
  TrapImageSource source;
  source.locate = [](const std::string& name) {
    return FindTrapImage(name, WithoutUserDirectories(SystemTrapSearchEnvironment()));
  };
  source.places = [](const std::string& name) {
    return OwnTrapImageCandidates(name, SystemTrapSearchEnvironment());
  };
  return source;
}

}  // namespace files

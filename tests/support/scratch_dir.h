// A fresh directory for one test's files, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace testing_support {

class ScratchDir {
 public:
  // Under the system's temporary directory, named after `prefix` and a random part; made by
  // this call alone (a name another run took is skipped), mode 0700 where modes exist.
  explicit ScratchDir(const std::string& prefix) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::error_code error;
    for (int attempt = 0; attempt < kTries && path_.empty(); ++attempt) {
      const std::filesystem::path candidate = std::filesystem::temp_directory_path(error) /
                                              (prefix + "-" + std::to_string(random() % kNames));
      if (std::filesystem::create_directory(candidate, error)) {
        std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
        path_ = candidate;
      }
    }
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::filesystem::path& path() const { return path_; }
  std::string Path(const char* name) const { return (path_ / name).string(); }

 private:
  static constexpr int kTries = 100;
  static constexpr unsigned kNames = 1000000000;
  std::filesystem::path path_;
};

}  // namespace testing_support

// A FILE* whose text can be read back, for checking what the front end printed: a temporary
// file of the C library, which every system has.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cli_testing {

using Lines = std::vector<std::string>;

// The lines a front end printed, without their line ends.
inline Lines SplitLines(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

class CapturedStream {
 public:
  CapturedStream() : file_(std::tmpfile()) {}
  ~CapturedStream() {
    if (file_ != nullptr) std::fclose(file_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::FILE* file() { return file_; }
  // Forgets what was written.
  void Clear() {
    std::fflush(file_);
    start_ = std::ftell(file_);
  }
  // Everything written since the start or the last Clear.
  std::string Text() {
    std::fflush(file_);
    const long end = std::ftell(file_);
    std::string text(static_cast<std::size_t>(end - start_), '\0');
    std::fseek(file_, start_, SEEK_SET);
    const std::size_t got = std::fread(text.data(), 1, text.size(), file_);
    text.resize(got);
    std::fseek(file_, end, SEEK_SET);
    return text;
  }

 private:
  std::FILE* file_;
  long start_ = 0;
};

}  // namespace cli_testing

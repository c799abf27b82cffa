// A FILE* that writes into memory, for checking what the front end printed.
#pragma once

#include <cstdio>
#include <cstdlib>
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
  CapturedStream() : file_(::open_memstream(&data_, &size_)) {}
  ~CapturedStream() {
    std::fclose(file_);
    std::free(data_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::FILE* file() { return file_; }
  // Forgets what was written.
  void Clear() {
    std::fflush(file_);
    std::rewind(file_);
    std::fflush(file_);
  }
  // Everything written so far.
  std::string Text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

}  // namespace cli_testing

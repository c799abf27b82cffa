// A FILE* that writes into memory, for checking what the front end printed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace cli_testing {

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

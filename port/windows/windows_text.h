// Text as the Windows calls take it (UTF-16) and as the program keeps it (UTF-8). Only the
// files that implement the seams for Windows use these.
#pragma once

#include <string>

namespace port {

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

}  // namespace port

// Writing a flash image so that the named file only ever holds a complete one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace flash {

// Writes size bytes to a temporary file beside `path`, then renames it over `path`. An
// existing file is replaced only by the full image and keeps its permissions; a symbolic link
// is followed, so its file gets the image and the link stays. A name that exists but is not a
// regular file (a device, a directory) is refused. On failure the old file is left as it was
// and the temporary file is removed. Returns false when the image could not be written whole.
bool WriteImageWhole(const std::string& path, const std::uint8_t* data, std::size_t size);

}  // namespace flash

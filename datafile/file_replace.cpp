/*
 * Gives FileReplacement its error text and a one-call way to replace a whole file.
 */
#include "datafile/file_replace.h"

#include <cstring>

namespace ombrisk {

std::string FileReplacement::error_text() const {
  return error_number_ != 0 ? std::string(std::strerror(error_number_)) : std::string();
}

// A failed write makes commit() fail.
bool replace_file_contents(const std::string& path, const char* data, std::size_t size) {
  FileReplacement file(path);
  file.write(data, size);
  return file.commit();
}

}  // namespace ombrisk

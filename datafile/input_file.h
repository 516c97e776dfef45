// A file opened for reading by its name (UTF-8), read a piece at a time as
// the system hands it over, so that a pipe is never waited on for more than
// it has. Each platform has its own source file for this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ombrisk {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // False when the file cannot be opened for reading, or is not one that is
  // read to its end: a directory, a device, a socket, or a named pipe that
  // nothing writes to (reading it would wait for a writer for ever). A pipe
  // with a writer, such as standard input from another program, is read.
  bool open(const std::string& path);

  // Why open() failed: the system's error number (errno's values; 0 where
  // the system gave none, as for a device) and the reason as text.
  int error_number() const { return error_number_; }
  const std::string& error_text() const { return error_text_; }

  // Reads at most `size` bytes: the count read, 0 at the end, -1 on failure.
  std::int64_t read_some(char* data, std::size_t size);

 private:
  bool failed(int error_number, const std::string& text);

  std::intptr_t handle_ = -1;
  std::string pending_;  // read ahead by open() from a pipe
  int error_number_ = 0;
  std::string error_text_;
};

}  // namespace ombrisk

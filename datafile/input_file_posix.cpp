// InputFile on POSIX systems: open, fstat and read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "datafile/input_file.h"

namespace ombrisk {

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool InputFile::failed(int error_number, const std::string& text) {
  error_number_ = error_number;
  error_text_ = text.empty() ? std::string(std::strerror(error_number)) : text;
  return false;
}

namespace {

ssize_t read_retrying(int fd, char* data, std::size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

bool InputFile::open(const std::string& path) {
  if (handle_ >= 0) return false;
  if (path.empty()) return failed(ENOENT, {});
  // Without O_NONBLOCK, opening a named pipe waits until something opens it
  // for writing, which may never happen.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return failed(errno, {});
  struct stat st;
  int error = ::fstat(fd, &st) != 0 ? errno : 0;
  std::string text;
  if (error == 0 && S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (error == 0 && S_ISFIFO(st.st_mode)) {
    // A pipe without a writer reads as its end at once; one whose writer has
    // written nothing yet says so (EAGAIN) and is then waited on.
    char first;
    const ssize_t n = read_retrying(fd, &first, 1);
    if (n == 1) {
      pending_.assign(1, first);
    } else if (n == 0) {
      text = "a pipe that nothing writes to";
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      error = errno;
    }
  } else if (error == 0 && !S_ISREG(st.st_mode)) {
    text = "not a regular file";
  }
  const int flags = error == 0 && text.empty() ? ::fcntl(fd, F_GETFL) : 0;
  if (error == 0 && text.empty() &&
      (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    error = errno;
  }
  if (error != 0 || !text.empty()) {
    ::close(fd);
    return failed(error, text);
  }
  handle_ = fd;
  return true;
}

std::int64_t InputFile::read_some(char* data, std::size_t size) {
  if (handle_ < 0) return -1;
  if (!pending_.empty() && size > 0) {
    data[0] = pending_[0];
    pending_.clear();
    return 1;
  }
  return read_retrying(static_cast<int>(handle_), data, size);
}

}  // namespace ombrisk
